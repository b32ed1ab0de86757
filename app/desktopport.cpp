#include "app/desktopport.h"

#include "preview/browserpane.h"

#include <QDesktopServices>
#include <QMessageBox>

void DesktopPort::message(QWidget* parent, const QString& caption, const QString& text)
{
    QMessageBox::information(parent, caption, text, QMessageBox::Ok);
}

bool DesktopPort::askYesNo(QWidget* parent, const QString& caption, const QString& text)
{
    return QMessageBox::warning(parent, caption, text, QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No)
           == QMessageBox::Yes;
}

bool DesktopPort::askOkCancel(QWidget* parent, const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok | QMessageBox::Cancel,
                    parent);
    return box.exec() == QMessageBox::Ok;
}

void DesktopPort::error(QWidget* parent, const QString& caption, const QString& text)
{
    QMessageBox::critical(parent, caption, text, QMessageBox::Ok);
}

void DesktopPort::open(const QString& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QDateTime DesktopPort::now()
{
    return QDateTime::currentDateTime();
}

QWidget* DesktopPort::createBrowser(QWidget* parent)
{
    return new BrowserPane(parent);
}

void DesktopPort::navigate(QWidget* browser, const QUrl& url)
{
    if (auto* pane = qobject_cast<BrowserPane*>(browser))
        pane->navigateTo(url);
}
