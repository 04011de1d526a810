// The WebView2 browser control in the shell's window: its environment and
// controller, the settings of the window description, the built-in files
// served on the start origin, and the page's messages.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "WebView2.h"
#include "platform/result.h"
#include "shell/assets.h"
#include "win_com.h"
#include "win_loader.h"

namespace shell::win {

inline constexpr wchar_t kStartUrl[] = L"https://orbel.localhost/";
inline constexpr char kChannelScriptPath[] = "/loom/channel.js";
inline constexpr char kRuntimeScriptPath[] = "/loom/runtime.js";

// True for URLs on the start origin (scheme, host and port as kStartUrl).
bool onStartOrigin(const std::wstring& url);

struct WebViewSettings {
    COREWEBVIEW2_COLOR background{255, 255, 255, 255};
    bool contextMenu = false;
    bool zoomControl = false;
    bool pinchZoom = true;
    bool swipeNavigation = false;
};

struct PageFiles {
    const AssetTree* tree = nullptr;
    std::string root;
    std::string channelScript, runtimeScript;
};

class WebView {
public:
    struct Events {
        std::function<void()> onReady;  // the page is asked to load
        std::function<void(const std::wstring& message, const std::wstring& source)> onMessage;
        std::function<void(bool ok)> onNavigationCompleted;
        std::function<void(COREWEBVIEW2_PROCESS_FAILED_KIND kind)> onProcessFailed;
        // The environment or the controller could not be made, or a setting
        // could not be applied.
        std::function<void(const std::string& why)> onFailed;
    };

    WebView(HWND parent, WebViewSettings settings, PageFiles files, Events events);
    ~WebView();
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;

    // Starts making the environment; the rest follows on the UI thread.
    platform::Result<> start(const Loader& loader, const std::wstring& userDataFolder);
    void setBounds(RECT client);
    void executeScript(const std::wstring& script);
    void close();

private:
    HRESULT onEnvironment(HRESULT result, ICoreWebView2Environment* env);
    HRESULT onController(HRESULT result, ICoreWebView2Controller* controller);
    platform::Result<> applySettings();
    void addHandlers();
    void serve(ICoreWebView2WebResourceRequestedEventArgs* args);

    HWND parent_;
    WebViewSettings settings_;
    PageFiles files_;
    Events events_;
    ComPtr<ICoreWebView2Environment> env_;
    ComPtr<ICoreWebView2Controller> controller_;
    ComPtr<ICoreWebView2> view_;
    bool closed_ = false;
};

}  // namespace shell::win
