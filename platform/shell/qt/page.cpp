// The page's navigation and window rules.
#include "page.h"

#include "scheme.h"

namespace shell::qt {

Page::Page(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

bool Page::acceptNavigationRequest(const QUrl& url, NavigationType, bool) { return onStartOrigin(url); }

QWebEnginePage* Page::createWindow(WebWindowType) { return nullptr; }

}  // namespace shell::qt
