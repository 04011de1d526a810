#include "win_loader.h"

#include <vector>

namespace shell::win {

std::wstring programPath() {
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) return std::wstring(buf.data(), n);
        buf.resize(buf.size() * 2);
    }
}

std::wstring programFolder() {
    const std::wstring p = programPath();
    return p.substr(0, p.find_last_of(L"\\/") + 1);
}

std::wstring programFileName() {
    const std::wstring p = programPath();
    return p.substr(p.find_last_of(L"\\/") + 1);
}

platform::Result<Loader> Loader::load() {
    const std::wstring path = programFolder() + L"WebView2Loader.dll";
    HMODULE dll = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!dll) return platform::fail("WebView2Loader.dll cannot be loaded from the program's folder");
    Loader l;
    auto sym = [dll](const char* name) { return reinterpret_cast<void*>(GetProcAddress(dll, name)); };
    l.create_ = reinterpret_cast<CreateFn>(sym("CreateCoreWebView2EnvironmentWithOptions"));
    l.version_ = reinterpret_cast<VersionFn>(sym("GetAvailableCoreWebView2BrowserVersionString"));
    l.compare_ = reinterpret_cast<CompareFn>(sym("CompareBrowserVersions"));
    if (!l.create_ || !l.version_ || !l.compare_)
        return platform::fail("WebView2Loader.dll lacks the functions the shell needs");
    return l;  // the DLL stays loaded for the whole run
}

std::optional<std::wstring> Loader::installedVersion() const {
    LPWSTR v = nullptr;
    if (FAILED(version_(nullptr, &v)) || !v) return std::nullopt;
    std::wstring out(v);
    CoTaskMemFree(v);
    if (out.empty()) return std::nullopt;
    return out;
}

int Loader::compareVersions(const std::wstring& a, const std::wstring& b) const {
    int r = 0;
    if (FAILED(compare_(a.c_str(), b.c_str(), &r))) return -1;
    return r;
}

HRESULT Loader::createEnvironment(const std::wstring& userDataFolder,
                                  ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) const {
    return create_(nullptr, userDataFolder.c_str(), nullptr, done);
}

}  // namespace shell::win
