#include "app/widgets/browserpane.h"

#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

BrowserPane::BrowserPane(QWidget* parent) : QWebEngineView(parent)
{
    // A profile without a storage name is off the record: cache and cookies stay in memory.
    auto* profile = new QWebEngineProfile;
    auto* page = new QWebEnginePage(profile, this);
    // The page must go before its profile; as the page's child the profile is deleted only
    // after the page's own destructor has run.
    profile->setParent(page);
    // The preview page is a local file that shows an image from the web.
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    setPage(page);
}

void BrowserPane::navigateTo(const QUrl& url)
{
    load(url);
}

QWebEngineView* BrowserPane::createWindow(QWebEnginePage::WebWindowType)
{
    return nullptr;
}
