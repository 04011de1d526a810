// The page's navigation and window rules.
#include "page.h"

#include <cstdio>

#include <QWebEngineSettings>

#include "scheme.h"

namespace shell::qt {

Page::Page(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    connect(this, &QWebEnginePage::urlChanged, this, &Page::leftForAbout);
}

bool Page::acceptNavigationRequest(const QUrl& url, NavigationType, bool) { return onStartOrigin(url); }

QWebEnginePage* Page::createWindow(WebWindowType) { return nullptr; }

// Chromium commits about: documents without asking acceptNavigationRequest;
// such a document is replaced by the start page at once.
void Page::leftForAbout(const QUrl& url) {
    if (url.scheme() != QLatin1String("about")) return;
    std::fprintf(stderr, "loom: the page may not leave the start origin for %s\n",
                 url.toString().left(200).toUtf8().constData());
    QMetaObject::invokeMethod(
        this, [this] { setUrl(startUrl()); }, Qt::QueuedConnection);
}

}  // namespace shell::qt
