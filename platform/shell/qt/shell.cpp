#include "shell.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <span>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QNativeGestureEvent>
#include <QScreen>
#include <QStandardPaths>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWheelEvent>
#include <QWindow>

#include "embed/embedded.h"
#include "scheme.h"
#include "signals.h"

namespace shellqt {
std::span<const EmbeddedFile> scripts();  // channel.js, runtime.js
}

namespace shell::qt {
namespace {

std::string dumpJson(const nlohmann::json& j) {
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string_view embedded(std::string_view name) {
    for (const EmbeddedFile& f : shellqt::scripts())
        if (f.path == name) return f.data;
    return {};
}

QByteArray channelScript() {
    QFile f(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QByteArray s;
    if (f.open(QIODevice::ReadOnly))
        s = f.readAll();
    else
        std::fputs("loom: qwebchannel.js is missing from Qt's resources\n", stderr);
    s += '\n';
    const std::string_view own = embedded("channel.js");
    s.append(own.data(), qsizetype(own.size()));
    return s;
}

QByteArray runtimeScript(const Dispatcher& d, const AppOptions& o) {
    nlohmann::json config = {
        {"calls", d.callNames()}, {"dragProperty", o.CSSDragProperty}, {"dragValue", o.CSSDragValue}};
    std::string s(embedded("runtime.js"));
    const std::string token = "__LOOM_CONFIG__";
    if (auto at = s.find(token); at != std::string::npos) s.replace(at, token.size(), dumpJson(config));
    return QByteArray::fromStdString(s);
}

QString runtimeCall(const std::string& call) {
    return QString::fromStdString("window.loom&&window.loom._runtime&&window.loom._runtime." + call);
}

bool allowedByList(const QUrl& url, const std::vector<std::string>& origins) {
    const std::string o = originOf(url).toStdString();
    return std::find(origins.begin(), origins.end(), o) != origins.end();
}

void fatal(const char* text, int status) {
    std::fputs(text, stderr);
    std::fflush(stderr);
    std::fflush(stdout);
    std::_Exit(status);
}

}  // namespace

// ---------------------------------------------------------------------------
// Page

Page::Page(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

bool Page::acceptNavigationRequest(const QUrl& url, NavigationType, bool) { return onStartOrigin(url); }

QWebEnginePage* Page::createWindow(WebWindowType) { return nullptr; }

// ---------------------------------------------------------------------------
// Bridge

void Bridge::call(const QString& message) { shell_.handleCall(message); }
void Bridge::startMove() { shell_.handleMove(); }
void Bridge::startResize(const QString& edge) { shell_.handleResize(edge); }

// ---------------------------------------------------------------------------
// ShellWindow

ShellWindow::ShellWindow(Shell& shell, const AppOptions& o) : shell_(shell) {
    Qt::WindowFlags flags = Qt::Window;
    if (o.Frameless) flags |= Qt::FramelessWindowHint;
    if (o.AlwaysOnTop) flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    setWindowTitle(QString::fromStdString(o.Title));

    const QColor background(o.BackgroundColour.R, o.BackgroundColour.G, o.BackgroundColour.B, o.BackgroundColour.A);
    if (background.alpha() < 255) {
        setAttribute(Qt::WA_TranslucentBackground);
    } else {
        QPalette p = palette();
        p.setColor(QPalette::Window, background);
        setPalette(p);
        setAutoFillBackground(true);
    }

    minLimit_ = QSize(std::max(0, o.MinWidth), std::max(0, o.MinHeight));
    maxLimit_ = QSize(std::max(0, o.MaxWidth), std::max(0, o.MaxHeight));
    applyLimits(minLimit_, maxLimit_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    view_ = new QWebEngineView(this);
    layout->addWidget(view_);
    if (!o.EnableDefaultContextMenu) view_->setContextMenuPolicy(Qt::NoContextMenu);
    // qApp->installEventFilter(this);

    resize(std::max(1, o.Width), std::max(1, o.Height));
    setClampedSize(o.Width, o.Height);
}

void ShellWindow::setPage(Page* page) {
    page_ = page;
    view_->setPage(page);
}

void ShellWindow::applyLimits(QSize min, QSize max) {
    // A limit of 0 is none; where the two cross, the maximum wins.
    QSize effMin = min;
    if (max.width() > 0) effMin.setWidth(std::min(effMin.width(), max.width()));
    if (max.height() > 0) effMin.setHeight(std::min(effMin.height(), max.height()));
    setMinimumSize(effMin);
    setMaximumSize(max.width() > 0 ? max.width() : QWIDGETSIZE_MAX, max.height() > 0 ? max.height() : QWIDGETSIZE_MAX);
}

void ShellWindow::setClampedSize(int64_t width, int64_t height) {
    const QSize min = fullscreen_ ? QSize() : minLimit_;
    const QSize max = fullscreen_ ? QSize() : maxLimit_;
    auto clamp = [](int64_t v, int lo, int hi) {
        if (lo > 0 && v < lo) v = lo;  // minimum first, so the maximum wins
        if (hi > 0 && v > hi) v = hi;
        return int(std::clamp<int64_t>(v, 1, QWIDGETSIZE_MAX));
    };
    resize(clamp(width, min.width(), max.width()), clamp(height, min.height(), max.height()));
    update();
}

bool ShellWindow::coversScreen() const {
    const QScreen* s = screen();
    return s && frameGeometry() == s->geometry();
}

void ShellWindow::enterFullscreen() {
    if (fullscreen_) return;
    fullscreen_ = true;
    savedGeometry_ = geometry();
    // Qt keeps a full-screen window within its maximum size: lift the limits.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setWindowState((windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized)) | Qt::WindowFullScreen);
}

void ShellWindow::leaveFullscreen() {
    if (!fullscreen_) return;
    fullscreen_ = false;
    setWindowState(windowState() & ~Qt::WindowFullScreen);
    applyLimits(minLimit_, maxLimit_);
    setGeometry(savedGeometry_);
}

void ShellWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    shell_.closeRequested();
}

// No zoom: Ctrl with the wheel or the zoom keys, and pinch gestures, never
// reach the browser control.
bool ShellWindow::eventFilter(QObject* watched, QEvent* event) {
    auto inThisWindow = [&] {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w) return w->window() == this;
        auto* win = qobject_cast<QWindow*>(watched);
        return win && windowHandle() && win == windowHandle();
    };
    switch (event->type()) {
        case QEvent::Wheel:
            if (static_cast<QWheelEvent*>(event)->modifiers() & Qt::ControlModifier) return inThisWindow();
            break;
        case QEvent::NativeGesture: {
            const auto type = static_cast<QNativeGestureEvent*>(event)->gestureType();
            if (type == Qt::ZoomNativeGesture || type == Qt::SmartZoomNativeGesture) return inThisWindow();
            break;
        }
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride: {
            auto* k = static_cast<QKeyEvent*>(event);
            if (!(k->modifiers() & Qt::ControlModifier)) break;
            switch (k->key()) {
                case Qt::Key_Plus:
                case Qt::Key_Minus:
                case Qt::Key_Equal:
                case Qt::Key_0:
                    return inThisWindow();
                default:
                    break;
            }
            break;
        }
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Shell

Shell::Shell(AppOptions options, std::string root) : options_(std::move(options)), root_(std::move(root)) {
    queue_ = std::make_shared<UiQueue>();
    dispatcher_ = std::make_shared<const Dispatcher>(options_.Bind);
    runtime_ = std::make_shared<QtRuntime>(queue_);
    runtime_->attach(this);
    context_ = Context(runtime_);

    pool_ = new QThreadPool;
    pool_->setMaxThreadCount(std::max(8, QThread::idealThreadCount()));

    QApplication::setQuitOnLastWindowClosed(false);

    // The profile lives in the XDG data folder, in a folder named after the
    // executable's file name.
    const QString exeName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const QString dir =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/') + exeName;
    profile_ = new QWebEngineProfile(exeName, this);
    profile_->setPersistentStoragePath(dir);
    profile_->setCachePath(dir + QStringLiteral("/Cache"));
    profile_->installUrlSchemeHandler(kScheme, new SchemeHandler(options_.Assets, root_, channelScript(),
                                                                 runtimeScript(*dispatcher_, options_), profile_));

    window_ = new ShellWindow(*this, options_);
    auto* page = new Page(profile_, window_->view());
    window_->setPage(page);
    page->setBackgroundColor(QColor(options_.BackgroundColour.R, options_.BackgroundColour.G,
                                    options_.BackgroundColour.B, options_.BackgroundColour.A));
    QWebEngineSettings* s = page->settings();
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    s->setAttribute(QWebEngineSettings::ShowScrollBars, false);

    channel_ = new QWebChannel(this);
    bridge_ = new Bridge(*this);
    channel_->registerObject(QStringLiteral("loom"), bridge_);
    page->setWebChannel(channel_);

    connect(page, &QWebEnginePage::loadFinished, this, &Shell::onLoadFinished);
    connect(page, &QWebEnginePage::renderProcessTerminated, this, &Shell::onRenderProcessTerminated);
    connect(page, &QWebEnginePage::featurePermissionRequested, page,
            [page](const QUrl& origin, QWebEnginePage::Feature feature) {
                page->setFeaturePermission(origin, feature,
                                           onStartOrigin(origin) ? QWebEnginePage::PermissionGrantedByUser
                                                                 : QWebEnginePage::PermissionDeniedByUser);
            });

    // Hidden, centred on the available area of its screen.
    const QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        const QSize size = window_->size();
        window_->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
    }
}

Shell::~Shell() {
    runtime_->attach(nullptr);
    delete bridge_;
}

void Shell::start() {
    window_->view()->setUrl(startUrl());
    installQuitSignals([this] {
        std::fputs("\nCtrl+C detected. Shutting down...\n", stderr);
        std::fflush(stderr);
        requestQuit();
    });
    if (options_.OnStartup) {
        auto fn = options_.OnStartup;
        Context ctx = context_;
        pool_->start([fn, ctx] {
            try {
                fn(ctx);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "loom: the start-up callback failed: %s\n", e.what());
            } catch (...) {
                std::fputs("loom: the start-up callback failed\n", stderr);
            }
        });
    }
}

void Shell::finish() {
    finishing_ = true;
    queue_->close();
    delete window_.data();  // the view and its page go with it
    if (options_.OnShutdown) {
        try {
            options_.OnShutdown(context_);
        } catch (...) {
            std::fputs("loom: the shutdown callback failed\n", stderr);
        }
    }
    runtime_->attach(nullptr);
    // Tasks waiting for the UI thread were released by the close; a task
    // that still runs host code is left to the end of the process.
    if (pool_->waitForDone(3000)) delete pool_;
    pool_ = nullptr;
    delete profile_;
    profile_ = nullptr;
}

void Shell::requestQuit() {
    if (finishing_) return;
    if (options_.OnBeforeClose && options_.OnBeforeClose(context_)) return;
    QCoreApplication::quit();
}

void Shell::closeRequested() {
    if (options_.HideWindowOnClose) {
        if (window_) window_->hide();
        return;
    }
    requestQuit();
}

void Shell::runScript(const QString& script) {
    if (window_ && window_->page()) window_->page()->runJavaScript(script);
}

void Shell::setBand(bool on) {
    if (options_.DisableResize) on = false;
    runScript(runtimeCall(on ? "setBand(true)" : "setBand(false)"));
}

void Shell::onLoadFinished(bool) {
    if (!window_ || finishing_) return;
    setBand(!window_->isInFullscreen());
    if (!shown_) {
        shown_ = true;
        showFirstTime();
    }
}

void Shell::showFirstTime() {
    const bool full = options_.Fullscreen || options_.StartState == WindowStartState::Fullscreen;
    if (full) {
        setBand(false);
        window_->enterFullscreen();
    }
    if (options_.StartHidden) return;
    switch (options_.StartState) {
        case WindowStartState::Maximised:
            if (!full)
                window_->showMaximized();
            else
                window_->show();
            break;
        case WindowStartState::Minimised:
            window_->showMinimized();
            break;
        default:
            window_->show();
            break;
    }
}

void Shell::onRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status, int) {
    if (finishing_ || status == QWebEnginePage::NormalTerminationStatus) return;
    QMessageBox::critical(
        nullptr, QStringLiteral("Error"),
        QStringLiteral("The Qt WebEngine process crashed and the application needs to be restarted."));
    fatal("", -1);
}

bool Shell::callAllowed() const {
    if (!window_ || !window_->page()) return false;
    const QUrl url = window_->page()->url();
    return onStartOrigin(url) || allowedByList(url, options_.BindingsAllowedOrigins);
}

void Shell::handleCall(const QString& message) {
    if (finishing_ || !callAllowed()) return;
    std::string text = message.toStdString();
    auto dispatcher = dispatcher_;
    std::weak_ptr<UiQueue> weakQueue = queue_;
    pool_->start([text = std::move(text), dispatcher, weakQueue, this] {
        std::string why;
        std::optional<ParsedCall> call = dispatcher->parse(text, &why);
        if (!call) {
            std::fprintf(stderr, "loom: dropped a message from the page: %s\n", why.c_str());
            return;
        }
        std::optional<Reply> reply;
        try {
            reply = dispatcher->run(*call, &why);
        } catch (const std::exception& e) {
            why = e.what();
        } catch (...) {
            why = "unknown fault";
        }
        if (!reply) {
            if (!why.empty()) std::fprintf(stderr, "loom: %s: %s\n", call->name.c_str(), why.c_str());
            return;
        }
        const std::string script = "settle(" + dumpJson(reply->id) + "," +
                                   (reply->resultJson.empty() ? std::string("null") : reply->resultJson) + "," +
                                   dumpJson(reply->error) + ")";
        auto queue = weakQueue.lock();
        if (!queue) return;
        // The Shell outlives every item the queue runs: finish() closes it first.
        queue->dispatch([this, js = runtimeCall(script)] { runScript(js); });
    });
}

void Shell::handleMove() {
    if (!window_ || !callAllowed()) return;
    // A request after the button went up would stick the window to the pointer.
    if (QGuiApplication::mouseButtons() == Qt::NoButton) return;
    if (window_->isInFullscreen() || window_->coversScreen()) return;
    if (QWindow* w = window_->windowHandle()) w->startSystemMove();
}

void Shell::handleResize(const QString& edge) {
    if (!window_ || !callAllowed() || options_.DisableResize) return;
    if (QGuiApplication::mouseButtons() == Qt::NoButton) return;
    if (window_->isInFullscreen() || window_->coversScreen()) return;
    static const std::pair<const char*, Qt::Edges> edges[] = {
        {"bottom-right", Qt::BottomEdge | Qt::RightEdge},
        {"bottom-left", Qt::BottomEdge | Qt::LeftEdge},
        {"top-left", Qt::TopEdge | Qt::LeftEdge},
        {"top-right", Qt::TopEdge | Qt::RightEdge},
        {"left", Qt::LeftEdge},
        {"top", Qt::TopEdge},
        {"bottom", Qt::BottomEdge},
        {"right", Qt::RightEdge},
    };
    for (const auto& [name, e] : edges) {
        if (edge == QLatin1String(name)) {
            if (QWindow* w = window_->windowHandle()) w->startSystemResize(e);
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// QtRuntime

void QtRuntime::setSize(int64_t width, int64_t height) {
    queue_->runAndWait([this, width, height] {
        if (shell_ && shell_->window()) shell_->window()->setClampedSize(width, height);
    });
}

void QtRuntime::fullscreen() {
    // The band switch reaches the page before any event that follows.
    queue_->dispatch([this] {
        if (shell_) shell_->setBand(false);
    });
    queue_->runAndWait([this] {
        if (shell_ && shell_->window()) shell_->window()->enterFullscreen();
    });
}

void QtRuntime::unfullscreen() {
    queue_->dispatch([this] {
        if (shell_) shell_->setBand(true);
    });
    queue_->runAndWait([this] {
        if (shell_ && shell_->window()) shell_->window()->leaveFullscreen();
    });
}

void QtRuntime::quit() {
    queue_->dispatch([this] {
        if (shell_) shell_->requestQuit();
    });
}

void QtRuntime::emit(const std::string& name, const std::optional<nlohmann::json>& data) {
    nlohmann::json args = nlohmann::json::array();
    if (data) args.push_back(*data);
    const QString js = runtimeCall("emit(" + dumpJson(name) + "," + dumpJson(args) + ")");
    queue_->dispatch([this, js] {
        if (shell_) shell_->runScript(js);
    });
}

void QtRuntime::runOnUiThread(const std::function<void()>& fn) { queue_->runAndWait(fn); }

}  // namespace shell::qt
