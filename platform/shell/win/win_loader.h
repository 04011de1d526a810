// WebView2Loader.dll, loaded from the program's folder: the runtime's version
// and the creation of a browser environment.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "WebView2.h"
#include "platform/result.h"

namespace shell::win {

class Loader {
public:
    static platform::Result<Loader> load();

    // The installed runtime's version, or none when there is no runtime.
    std::optional<std::wstring> installedVersion() const;
    // Negative, zero or positive as a is older than, equal to or newer than b.
    int compareVersions(const std::wstring& a, const std::wstring& b) const;
    HRESULT createEnvironment(const std::wstring& userDataFolder,
                              ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) const;

private:
    using CreateFn = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                              ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
    using VersionFn = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);
    using CompareFn = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, int*);

    CreateFn create_ = nullptr;
    VersionFn version_ = nullptr;
    CompareFn compare_ = nullptr;
};

// The folder of the running program, with a trailing backslash.
std::wstring programFolder();
// The file name of the running program ("orbel.exe").
std::wstring programFileName();

}  // namespace shell::win
