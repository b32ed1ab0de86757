#pragma once

#include <QUrl>
#include <QWebEngineView>

// A browser pane that shows one local page or web address at a time. It keeps nothing on disk,
// lets a local page load web images and never opens a second window.
class BrowserPane : public QWebEngineView {
    Q_OBJECT

public:
    explicit BrowserPane(QWidget* parent = nullptr);

    // Loads url, even when it is the page already shown (a rewritten local file is reloaded).
    void navigateTo(const QUrl& url);

protected:
    // Pop-ups and "new window" requests go nowhere.
    QWebEngineView* createWindow(QWebEnginePage::WebWindowType type) override;
};
