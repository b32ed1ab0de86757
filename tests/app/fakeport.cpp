#include "tests/app/fakeport.h"

#include <QCoreApplication>
#include <QWidget>

void FakePort::message(QWidget*, const QString& caption, const QString& text)
{
    // Stored before the hook runs, so the hook already finds the box in the list.
    messages.push_back({caption, text});
    if (onMessage)
        onMessage(messages.back());
}

// Answers are used up from the front, one per question; with none left, defaultAnswer applies,
// which is true unless a test changes it.
bool FakePort::askYesNo(QWidget*, const QString& caption, const QString& text)
{
    questions.push_back({caption, text});
    if (answers.empty())
        return defaultAnswer;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

bool FakePort::askOkCancel(QWidget* parent, const QString& caption, const QString& text)
{
    return askYesNo(parent, caption, text);
}

void FakePort::error(QWidget*, const QString& caption, const QString& text)
{
    errors.push_back({caption, text});
}

void FakePort::open(const QString& path, std::function<void()> failed)
{
    opened.push_back(path);
    // As the real opener does, the failure is told later, once the opener has ended.
    if (openFails)
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(failed),
                                  Qt::QueuedConnection);
}

QWidget* FakePort::createBrowser(QWidget* parent)
{
    // A web view holds a focusable widget of its own, as this one does.
    auto* pane = new QWidget(parent);
    auto* page = new QWidget(pane);
    page->setObjectName(QStringLiteral("page"));
    page->setFocusPolicy(Qt::StrongFocus);
    return pane;
}

void FakePort::navigate(QWidget* browser, const QUrl& url)
{
    // The name is whatever the window gave the pane, since createBrowser names only the inner
    // page.
    navigations.emplace_back(browser->objectName(), url);
}

QStringList FakePort::messageTexts() const
{
    QStringList texts;
    for (const Box& box : messages)
        texts.append(box.text);
    return texts;
}
