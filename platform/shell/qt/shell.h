// The Qt backend of the shell: the window, the browser control, the bridge
// object the page talks to, and the runtime behind the shell context.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWebEnginePage>
#include <QWidget>

#include "shell/bind.h"
#include "shell/options.h"
#include "ui_queue.h"

class QThreadPool;
class QWebChannel;
class QWebEngineProfile;
class QWebEngineView;

namespace shell::qt {

class Shell;

// The page: stays on the start origin and opens no windows.
class Page : public QWebEnginePage {
    Q_OBJECT
public:
    Page(QWebEngineProfile* profile, QObject* parent);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
};

// The object the page reaches through the channel as "loom".
class Bridge : public QObject {
    Q_OBJECT
public:
    explicit Bridge(Shell& shell) : shell_(shell) {}

public Q_SLOTS:
    void call(const QString& message);
    void startMove();
    void startResize(const QString& edge);

private:
    Shell& shell_;
};

class ShellWindow : public QWidget {
    Q_OBJECT
public:
    ShellWindow(Shell& shell, const AppOptions& options);

    QWebEngineView* view() const { return view_; }
    Page* page() const { return page_; }
    void setPage(Page* page);

    void setClampedSize(int64_t width, int64_t height);
    void enterFullscreen();
    void leaveFullscreen();
    bool isInFullscreen() const { return fullscreen_; }
    // True while the window lies exactly over its whole screen.
    bool coversScreen() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyLimits(QSize min, QSize max);

    Shell& shell_;
    QWebEngineView* view_ = nullptr;
    Page* page_ = nullptr;
    QSize minLimit_, maxLimit_;  // 0: none
    bool fullscreen_ = false;
    QRect savedGeometry_;
};

class QtRuntime;

// Everything one run owns; lives on the UI thread.
class Shell : public QObject {
    Q_OBJECT
public:
    Shell(AppOptions options, std::string root);
    ~Shell() override;

    void start();   // load the page, start OnStartup, install signal handling
    void finish();  // after the loop: drop queued work, destroy the window, OnShutdown

    // UI thread only.
    void requestQuit();
    void closeRequested();
    void runScript(const QString& script);
    void setBand(bool on);
    void handleCall(const QString& message);
    void handleMove();
    void handleResize(const QString& edge);
    ShellWindow* window() const { return window_; }
    const AppOptions& options() const { return options_; }
    const std::shared_ptr<UiQueue>& queue() const { return queue_; }

private:
    void onLoadFinished(bool ok);
    void onRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status, int code);
    bool callAllowed() const;
    void showFirstTime();

    AppOptions options_;
    const std::string root_;
    std::shared_ptr<UiQueue> queue_;
    std::shared_ptr<const Dispatcher> dispatcher_;
    std::shared_ptr<QtRuntime> runtime_;
    Context context_;
    QThreadPool* pool_ = nullptr;
    QWebEngineProfile* profile_ = nullptr;
    QWebChannel* channel_ = nullptr;
    Bridge* bridge_ = nullptr;
    QPointer<ShellWindow> window_;
    bool shown_ = false;
    bool finishing_ = false;
};

// The runtime behind the shell context; safe to call from any thread, and
// after the run has ended (then it does nothing).
class QtRuntime : public Runtime {
public:
    explicit QtRuntime(std::shared_ptr<UiQueue> queue) : queue_(std::move(queue)) {}

    void setSize(int64_t width, int64_t height) override;
    void fullscreen() override;
    void unfullscreen() override;
    void quit() override;
    void emit(const std::string& name, const std::optional<nlohmann::json>& data) override;
    void runOnUiThread(const std::function<void()>& fn) override;

    // UI thread only; null once the run has ended.
    void attach(Shell* shell) { shell_ = shell; }

private:
    std::shared_ptr<UiQueue> queue_;
    Shell* shell_ = nullptr;
};

}  // namespace shell::qt
