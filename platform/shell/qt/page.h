// The page in the browser control: it stays on the start origin, opens no
// windows and reads no local files.
#pragma once

#include <QWebEnginePage>

class QWebEngineProfile;

namespace shell::qt {

class Page : public QWebEnginePage {
    Q_OBJECT
public:
    Page(QWebEngineProfile* profile, QObject* parent);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    void leftForAbout(const QUrl& url);
};

}  // namespace shell::qt
