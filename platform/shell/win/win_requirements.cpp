#include "win_requirements.h"

#include <urlmon.h>

#include <string>

namespace shell::win {
namespace {

constexpr wchar_t kOldestVersion[] = L"94.0.992.31";
constexpr wchar_t kBootstrapperUrl[] = L"https://go.microsoft.com/fwlink/p/?LinkId=2124703";
constexpr wchar_t kInstallerName[] = L"MicrosoftEdgeWebview2Setup.exe";
constexpr char kNotInstalled[] = "WebView2 runtime not installed";

std::wstring describe(HRESULT hr) {
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    wchar_t code[16];
    swprintf(code, 16, L"0x%08lX", static_cast<unsigned long>(hr));
    std::wstring out = text ? std::wstring(text) + L"(" + code + L")" : std::wstring(code);
    if (text) LocalFree(text);
    return out;
}

void errorBox(const std::wstring& text) { MessageBoxW(nullptr, text.c_str(), L"Error", MB_OK | MB_ICONERROR); }

bool runtimeUsable(const Loader& loader) {
    const auto v = loader.installedVersion();
    return v && loader.compareVersions(*v, kOldestVersion) >= 0;
}

// Downloads the bootstrapper to the temporary folder, runs it and deletes
// it. False, after an error box, when either step fails.
bool installRuntime() {
    wchar_t tmp[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, tmp);
    if (n == 0 || n > MAX_PATH) {
        errorBox(L"Error downloading the WebView2 runtime installer: no temporary folder");
        return false;
    }
    const std::wstring path = std::wstring(tmp) + kInstallerName;
    const HRESULT hr = URLDownloadToFileW(nullptr, kBootstrapperUrl, path.c_str(), 0, nullptr);
    if (FAILED(hr)) {
        DeleteFileW(path.c_str());
        errorBox(L"Error downloading the WebView2 runtime installer: " + describe(hr));
        return false;
    }
    SHELLEXECUTEINFOW run{};
    run.cbSize = sizeof run;
    run.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
    run.lpFile = path.c_str();
    run.nShow = SW_SHOWNORMAL;
    bool ok = ShellExecuteExW(&run) && run.hProcess;
    DWORD status = 0;
    if (ok) {
        WaitForSingleObject(run.hProcess, INFINITE);
        ok = GetExitCodeProcess(run.hProcess, &status) && status == 0;
        CloseHandle(run.hProcess);
    }
    const HRESULT why = ok ? S_OK : (status ? HRESULT(status) : HRESULT_FROM_WIN32(GetLastError()));
    DeleteFileW(path.c_str());
    if (!ok) errorBox(L"Error installing the WebView2 runtime: " + describe(why));
    return ok;
}

}  // namespace

platform::Result<> ensureRuntime(const Loader& loader) {
    if (runtimeUsable(loader)) return {};
    const int answer = MessageBoxW(nullptr,
                                   L"The WebView2 runtime is required to run this application. It is missing or "
                                   L"too old.\n\nWould you like to download and install it now?",
                                   L"Missing Requirements", MB_YESNO | MB_ICONWARNING);
    if (answer != IDYES) return platform::fail(kNotInstalled);
    if (!installRuntime() || !runtimeUsable(loader)) return platform::fail(kNotInstalled);
    return {};
}

}  // namespace shell::win
