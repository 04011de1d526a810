#include "win_webview.h"

#include <shlwapi.h>

#include <string_view>

#include "win_text.h"

namespace shell::win {
namespace {

// Takes a CoTaskMem string the browser control hands out.
std::wstring take(LPWSTR s) {
    std::wstring out = s ? s : L"";
    if (s) CoTaskMemFree(s);
    return out;
}

std::string hresultText(const char* what, HRESULT hr) {
    char code[16];
    snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    return std::string(what) + " (" + code + ")";
}

const wchar_t* reasonFor(int status) {
    switch (status) {
        case 200:
            return L"OK";
        case 404:
            return L"Not Found";
        case 405:
            return L"Method Not Allowed";
        default:
            return L"Error";
    }
}

}  // namespace

bool onStartOrigin(const std::wstring& url) {
    const std::wstring_view start(kStartUrl);
    // "https://orbel.localhost" followed by the path, or nothing.
    const std::wstring_view origin = start.substr(0, start.size() - 1);
    if (url.compare(0, origin.size(), origin) != 0) return false;
    return url.size() == origin.size() || url[origin.size()] == L'/';
}

WebView::WebView(HWND parent, WebViewSettings settings, PageFiles files, Events events)
    : parent_(parent), settings_(settings), files_(std::move(files)), events_(std::move(events)) {}

WebView::~WebView() { close(); }

platform::Result<> WebView::start(const Loader& loader, const std::wstring& userDataFolder) {
    auto done = Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::make(
        IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
        [this](HRESULT r, ICoreWebView2Environment* env) { return onEnvironment(r, env); });
    const HRESULT hr = loader.createEnvironment(userDataFolder, done.get());
    if (FAILED(hr)) return platform::fail(hresultText("cannot start the WebView2 environment", hr));
    return {};
}

HRESULT WebView::onEnvironment(HRESULT result, ICoreWebView2Environment* env) {
    if (closed_) return S_OK;
    if (FAILED(result) || !env) {
        events_.onFailed(hresultText("cannot create the WebView2 environment", result));
        return S_OK;
    }
    env->AddRef();
    env_ = ComPtr<ICoreWebView2Environment>::adopt(env);
    auto done = Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::make(
        IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
        [this](HRESULT r, ICoreWebView2Controller* c) { return onController(r, c); });
    const HRESULT hr = env_->CreateCoreWebView2Controller(parent_, done.get());
    if (FAILED(hr)) events_.onFailed(hresultText("cannot create the WebView2 controller", hr));
    return S_OK;
}

HRESULT WebView::onController(HRESULT result, ICoreWebView2Controller* controller) {
    if (closed_) {
        if (controller) controller->Close();
        return S_OK;
    }
    if (FAILED(result) || !controller) {
        events_.onFailed(hresultText("cannot create the WebView2 controller", result));
        return S_OK;
    }
    controller->AddRef();
    controller_ = ComPtr<ICoreWebView2Controller>::adopt(controller);
    if (FAILED(controller_->get_CoreWebView2(view_.put())) || !view_) {
        events_.onFailed("the WebView2 controller has no browser control");
        return S_OK;
    }
    if (auto failed = applySettings(); !failed) {
        events_.onFailed(failed.error());
        return S_OK;
    }
    addHandlers();
    RECT client{};
    GetClientRect(parent_, &client);
    setBounds(client);
    controller_->put_IsVisible(TRUE);
    view_->Navigate(kStartUrl);
    if (events_.onReady) events_.onReady();
    return S_OK;
}

platform::Result<> WebView::applySettings() {
    auto c2 = controller_.as<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2);
    if (!c2 || FAILED(c2->put_DefaultBackgroundColor(settings_.background)))
        return platform::fail("cannot set the browser control's background colour");
    ComPtr<ICoreWebView2Settings> s;
    if (FAILED(view_->get_Settings(s.put())) || !s) return platform::fail("the browser control has no settings");
    auto need = [](HRESULT hr, const char* what) -> platform::Result<> {
        if (FAILED(hr)) return platform::fail(hresultText(what, hr));
        return {};
    };
    for (auto r : {need(s->put_AreDevToolsEnabled(FALSE), "cannot turn the developer tools off"),
                   need(s->put_IsStatusBarEnabled(FALSE), "cannot turn the status bar off"),
                   need(s->put_AreDefaultContextMenusEnabled(settings_.contextMenu), "cannot set the context menu"),
                   need(s->put_IsZoomControlEnabled(settings_.zoomControl), "cannot set the zoom control"),
                   need(s->put_AreDefaultScriptDialogsEnabled(TRUE), "cannot set the script dialogs")}) {
        if (!r) return r;
    }
    auto s3 = s.as<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3);
    if (!s3 || FAILED(s3->put_AreBrowserAcceleratorKeysEnabled(FALSE)))
        return platform::fail("cannot turn the browser keys off");
    auto s5 = s.as<ICoreWebView2Settings5>(IID_ICoreWebView2Settings5);
    if (!s5 || FAILED(s5->put_IsPinchZoomEnabled(settings_.pinchZoom))) return platform::fail("cannot set pinch zoom");
    auto s6 = s.as<ICoreWebView2Settings6>(IID_ICoreWebView2Settings6);
    if (!s6 || FAILED(s6->put_IsSwipeNavigationEnabled(settings_.swipeNavigation)))
        return platform::fail("cannot set swipe navigation");
    return {};
}

void WebView::addHandlers() {
    EventRegistrationToken token{};
    view_->AddWebResourceRequestedFilter((std::wstring(kStartUrl) + L"*").c_str(),
                                         COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    view_->add_WebResourceRequested(Handler<ICoreWebView2WebResourceRequestedEventHandler>::make(
                                        IID_ICoreWebView2WebResourceRequestedEventHandler,
                                        [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* a) {
                                            serve(a);
                                            return S_OK;
                                        })
                                        .get(),
                                    &token);
    // The page stays on the start origin and opens no windows.
    view_->add_NavigationStarting(Handler<ICoreWebView2NavigationStartingEventHandler>::make(
                                      IID_ICoreWebView2NavigationStartingEventHandler,
                                      [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* a) {
                                          LPWSTR uri = nullptr;
                                          a->get_Uri(&uri);
                                          if (!onStartOrigin(take(uri))) a->put_Cancel(TRUE);
                                          return S_OK;
                                      })
                                      .get(),
                                  &token);
    view_->add_NewWindowRequested(Handler<ICoreWebView2NewWindowRequestedEventHandler>::make(
                                      IID_ICoreWebView2NewWindowRequestedEventHandler,
                                      [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* a) {
                                          a->put_Handled(TRUE);
                                          return S_OK;
                                      })
                                      .get(),
                                  &token);
    // Every permission of the start origin is granted without asking.
    view_->add_PermissionRequested(Handler<ICoreWebView2PermissionRequestedEventHandler>::make(
                                       IID_ICoreWebView2PermissionRequestedEventHandler,
                                       [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* a) {
                                           LPWSTR uri = nullptr;
                                           a->get_Uri(&uri);
                                           a->put_State(onStartOrigin(take(uri)) ? COREWEBVIEW2_PERMISSION_STATE_ALLOW
                                                                                 : COREWEBVIEW2_PERMISSION_STATE_DENY);
                                           return S_OK;
                                       })
                                       .get(),
                                   &token);
    view_->add_WebMessageReceived(Handler<ICoreWebView2WebMessageReceivedEventHandler>::make(
                                      IID_ICoreWebView2WebMessageReceivedEventHandler,
                                      [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* a) {
                                          LPWSTR source = nullptr, text = nullptr;
                                          a->get_Source(&source);
                                          const std::wstring from = take(source);
                                          if (FAILED(a->TryGetWebMessageAsString(&text))) return S_OK;
                                          if (events_.onMessage) events_.onMessage(take(text), from);
                                          return S_OK;
                                      })
                                      .get(),
                                  &token);
    view_->add_NavigationCompleted(Handler<ICoreWebView2NavigationCompletedEventHandler>::make(
                                       IID_ICoreWebView2NavigationCompletedEventHandler,
                                       [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* a) {
                                           BOOL ok = FALSE;
                                           a->get_IsSuccess(&ok);
                                           if (events_.onNavigationCompleted) events_.onNavigationCompleted(ok);
                                           return S_OK;
                                       })
                                       .get(),
                                   &token);
    view_->add_ProcessFailed(Handler<ICoreWebView2ProcessFailedEventHandler>::make(
                                 IID_ICoreWebView2ProcessFailedEventHandler,
                                 [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* a) {
                                     COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
                                     a->get_ProcessFailedKind(&kind);
                                     if (events_.onProcessFailed) events_.onProcessFailed(kind);
                                     return S_OK;
                                 })
                                 .get(),
                             &token);
}

void WebView::serve(ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    if (FAILED(args->get_Request(request.put())) || !request) return;
    LPWSTR uriText = nullptr, methodText = nullptr;
    request->get_Uri(&uriText);
    request->get_Method(&methodText);
    const std::wstring uri = take(uriText);
    const std::string method = narrow(take(methodText));
    if (!onStartOrigin(uri)) return;

    // The path, still percent-encoded, without query or fragment.
    const size_t origin = std::wstring_view(kStartUrl).size() - 1;
    std::string path = narrow(uri.substr(origin));
    if (const size_t cut = path.find_first_of("?#"); cut != std::string::npos) path.resize(cut);
    if (path.empty()) path = "/";

    Response r;
    if (path == kChannelScriptPath || path == kRuntimeScriptPath) {
        if (method != "GET") {
            r.status = 405;
        } else {
            r.contentType = "text/javascript;charset=utf-8";
            r.body = path == kChannelScriptPath ? files_.channelScript : files_.runtimeScript;
        }
    } else {
        r = shell::serve(*files_.tree, files_.root, method, path, kChannelScriptPath, kRuntimeScriptPath);
    }

    ComPtr<IStream> body;
    if (r.status == 200)
        body = ComPtr<IStream>::adopt(
            SHCreateMemStream(reinterpret_cast<const BYTE*>(r.body.data()), static_cast<UINT>(r.body.size())));
    const std::wstring headers = r.status == 200 ? L"Content-Type: " + widen(r.contentType) : L"";
    ComPtr<ICoreWebView2WebResourceResponse> response;
    if (SUCCEEDED(env_->CreateWebResourceResponse(body.get(), r.status, reasonFor(r.status), headers.c_str(),
                                                  response.put())))
        args->put_Response(response.get());
}

void WebView::setBounds(RECT client) {
    if (controller_) controller_->put_Bounds(client);
}

void WebView::executeScript(const std::wstring& script) {
    if (view_ && !closed_) view_->ExecuteScript(script.c_str(), nullptr);
}

void WebView::close() {
    if (closed_) return;
    closed_ = true;
    if (controller_) controller_->Close();
    view_.reset();
    controller_.reset();
    env_.reset();
}

}  // namespace shell::win
