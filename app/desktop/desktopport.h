#pragma once

#include "app/desktop/desktopopener.h"
#include "app/desktop/uiport.h"

// The real thing: QMessageBox, xdg-open, the local clock and Qt WebEngine panes.
class DesktopPort : public UiPort {
public:
    void message(QWidget* parent, const QString& caption, const QString& text) override;
    bool askYesNo(QWidget* parent, const QString& caption, const QString& text) override;
    bool askOkCancel(QWidget* parent, const QString& caption, const QString& text) override;
    void error(QWidget* parent, const QString& caption, const QString& text) override;
    void open(const QString& path, std::function<void()> failed) override;
    QDateTime now() override;
    QWidget* createBrowser(QWidget* parent) override;
    void navigate(QWidget* browser, const QUrl& url) override;

private:
    DesktopOpener m_opener;
};
