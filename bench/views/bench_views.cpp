// One page in a 220x220 frameless, transparent, always-on-top window, hosted
// either as the program hosts it (a widget window around QWebEngineView) or
// in a top-level Qt Quick window with the engine's Quick view, so the bench
// can weigh the two window kinds on the same page and the same engine.
//   bench_views widget|quick URL
// The window shows once the page's first load has finished; every permission
// the page asks for is granted.
#include <cstdio>

#include <QtWebEngineQuick/qtwebenginequickglobal.h>
#include <QApplication>
#include <QQmlApplicationEngine>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

const char* kQuickWindow = R"(
import QtQuick
import QtQuick.Window
import QtWebEngine
Window {
    id: win
    property string startUrl
    width: 220; height: 220
    visible: false
    color: "transparent"
    flags: Qt.Window | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    title: "bench_views"
    WebEngineView {
        anchors.fill: parent
        backgroundColor: "transparent"
        url: win.startUrl
        onFeaturePermissionRequested: function(origin, feature) { grantFeaturePermission(origin, feature, true) }
        onLoadingChanged: function(info) { if (info.status === WebEngineView.LoadSucceededStatus) win.visible = true }
    }
}
)";

int quick(QApplication& app, const QString& url) {
    QQmlApplicationEngine engine;
    engine.setInitialProperties({{QStringLiteral("startUrl"), url}});
    engine.loadData(kQuickWindow);
    if (engine.rootObjects().isEmpty()) return 1;
    return app.exec();
}

int widget(QApplication& app, const QString& url) {
    QWidget window;
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setAttribute(Qt::WA_TranslucentBackground);
    window.setWindowTitle(QStringLiteral("bench_views"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new QWebEngineView(&window);
    layout->addWidget(view);
    auto* page = new QWebEnginePage(QWebEngineProfile::defaultProfile(), view);
    view->setPage(page);
    page->setBackgroundColor(Qt::transparent);
    QObject::connect(page, &QWebEnginePage::featurePermissionRequested, page,
                     [page](const QUrl& origin, QWebEnginePage::Feature feature) {
                         page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionGrantedByUser);
                     });
    QObject::connect(page, &QWebEnginePage::loadFinished, &window, [&window] { window.show(); });
    window.resize(220, 220);
    view->setUrl(QUrl(url));
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    const QByteArray kind = argc == 3 ? QByteArray(argv[1]) : QByteArray();
    if (kind != "widget" && kind != "quick") {
        std::fputs("usage: bench_views widget|quick URL\n", stderr);
        return 2;
    }
    const QString url = QString::fromLocal8Bit(argv[2]);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (kind == "quick") QtWebEngineQuick::initialize();
    QApplication app(argc, argv);
    return kind == "quick" ? quick(app, url) : widget(app, url);
}
