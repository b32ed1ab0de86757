#pragma once

#include "app/desktop/uiport.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <functional>
#include <utility>
#include <vector>

// Answers every outside effect of the window and remembers what was asked.
class FakePort : public UiPort {
public:
    struct Box {
        QString caption;
        QString text;
    };

    void message(QWidget*, const QString& caption, const QString& text) override;
    bool askYesNo(QWidget*, const QString& caption, const QString& text) override;
    bool askOkCancel(QWidget*, const QString& caption, const QString& text) override;
    void error(QWidget*, const QString& caption, const QString& text) override;
    void open(const QString& path, std::function<void()> failed) override;
    QDateTime now() override { return clock; }
    QWidget* createBrowser(QWidget* parent) override;
    void navigate(QWidget* browser, const QUrl& url) override;

    QStringList messageTexts() const;

    std::vector<Box> messages;
    std::vector<Box> questions;
    std::vector<Box> errors;
    QStringList opened;
    bool openFails = false; // the desktop cannot show what is opened

    std::vector<std::pair<QString, QUrl>> navigations; // pane name, address
    std::deque<bool> answers;                          // next answers to questions
    bool defaultAnswer = true;
    // Runs while a message is "open", as a user would look at the window behind it.
    std::function<void(const Box&)> onMessage;
    QDateTime clock = QDateTime(QDate(2026, 12, 14), QTime(10, 30, 0));
};
