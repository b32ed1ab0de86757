#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// Every effect of the window that reaches outside it: message boxes, the desktop's "open", the
// clock and the browser panes. The program uses DesktopPort; tests answer through their own.
class UiPort {
public:
    virtual ~UiPort() = default;

    // A modal message with one OK button.
    virtual void message(QWidget* parent, const QString& caption, const QString& text) = 0;
    // Yes/No with a warning icon, No the default. True for Yes.
    virtual bool askYesNo(QWidget* parent, const QString& caption, const QString& text) = 0;
    // OK/Cancel, no icon, OK the default. True for OK.
    virtual bool askOkCancel(QWidget* parent, const QString& caption, const QString& text) = 0;
    // The standard error box: an error icon, the error's text, one OK button.
    virtual void error(QWidget* parent, const QString& caption, const QString& text) = 0;

    // Shows a folder in the file manager or a page in the default browser. Returns at once;
    // failed runs later on the UI thread if the desktop could not show it.
    virtual void open(const QString& path, std::function<void()> failed) = 0;
    virtual QDateTime now() = 0;

    virtual QWidget* createBrowser(QWidget* parent) = 0;
    virtual void navigate(QWidget* browser, const QUrl& url) = 0;
};
