// Answers the shell's "Missing Requirements" question the way a user would,
// for the start-up tests of orbel.exe, and reports what the boxes said:
//   answer_box no|yes
//   question <title>|<text>|<buttons>   then, after "yes":   error <title>|<text>
// It also reports "window" if the asking process ever showed the shell's window
// (other tests may show theirs in the same Wine session).
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

bool windowSeen = false;
DWORD asker = 0;  // the process that asked

BOOL CALLBACK findShellWindow(HWND h, LPARAM) {
    wchar_t cls[64] = {};
    GetClassNameW(h, cls, 64);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    if (pid == asker && lstrcmpW(cls, L"LoomWindow") == 0) windowSeen = true;
    return TRUE;
}

void lookForShellWindow() {
    if (asker) EnumWindows(findShellWindow, 0);
}

std::wstring textOf(HWND h) {
    wchar_t buf[1024] = {};
    GetWindowTextW(h, buf, 1024);
    return buf;
}

struct BoxInfo {
    std::wstring text, buttons;
};

BOOL CALLBACK collect(HWND child, LPARAM lp) {
    auto* info = reinterpret_cast<BoxInfo*>(lp);
    wchar_t cls[64] = {};
    GetClassNameW(child, cls, 64);
    const std::wstring t = textOf(child);
    if (lstrcmpiW(cls, L"Button") == 0) {
        if (!info->buttons.empty()) info->buttons += L",";
        info->buttons += t;
    } else if (lstrcmpiW(cls, L"Static") == 0 && !t.empty()) {
        info->text = t;
    }
    return TRUE;
}

// Waits for a message box with this title, watching for the shell's window.
HWND waitForBox(const wchar_t* title, DWORD ms) {
    const ULONGLONG end = GetTickCount64() + ms;
    while (GetTickCount64() < end) {
        lookForShellWindow();
        if (HWND box = FindWindowW(L"#32770", title)) return box;
        Sleep(50);
    }
    return nullptr;
}

void report(const char* what, HWND box) {
    BoxInfo info;
    EnumChildWindows(box, collect, reinterpret_cast<LPARAM>(&info));
    for (wchar_t& c : info.text)
        if (c == L'\n' || c == L'\r') c = L' ';
    std::printf("%s %ls|%ls|%ls\n", what, textOf(box).c_str(), info.text.c_str(), info.buttons.c_str());
    std::fflush(stdout);
}

void press(HWND box, int id) { PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(box, id))); }

}  // namespace

int main(int argc, char** argv) {
    const std::string answer = argc > 1 ? argv[1] : "";
    if (answer != "yes" && answer != "no") {
        std::fputs("usage: answer_box no|yes\n", stderr);
        return 2;
    }
    HWND question = waitForBox(L"Missing Requirements", 30000);
    if (!question) {
        std::puts("no question");
        return 1;
    }
    GetWindowThreadProcessId(question, &asker);
    report("question", question);
    press(question, answer == "yes" ? IDYES : IDNO);
    if (answer == "yes") {
        HWND error = waitForBox(L"Error", 60000);
        if (!error) {
            std::puts("no error box");
            return 1;
        }
        report("error", error);
        press(error, IDOK);
    }
    // Long enough for a window that would follow the answer.
    const ULONGLONG end = GetTickCount64() + 1500;
    while (GetTickCount64() < end) {
        lookForShellWindow();
        Sleep(50);
    }
    if (windowSeen) std::puts("window");
    return 0;
}
