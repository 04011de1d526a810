// A few checks for the Wine test programs, which have no test framework:
// each failed check prints its place and counts; main returns the count.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

namespace wintest {

inline int failures = 0;
inline bool quitSeen = false;  // a WM_QUIT came through pumpUntil

inline void fail(const char* file, int line, const std::string& what) {
    ++failures;
    std::printf("FAIL %s:%d: %s\n", file, line, what.c_str());
    std::fflush(stdout);
}

inline std::string show(long long v) { return std::to_string(v); }
inline std::string show(const std::string& s) { return '"' + s + '"'; }
inline std::string show(const std::wstring& w) {
    std::string s;
    for (wchar_t c : w) s += c < 128 ? static_cast<char>(c) : '?';
    return '"' + s + '"';
}

// Pumps this thread's messages until cond holds or ms have passed.
template <class Cond>
bool pumpUntil(Cond cond, DWORD ms) {
    const ULONGLONG end = GetTickCount64() + ms;
    while (!cond()) {
        if (GetTickCount64() > end) return false;
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) quitSeen = true;
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

}  // namespace wintest

#define CHECK(cond) ((cond) ? void() : wintest::fail(__FILE__, __LINE__, #cond))
#define CHECK_EQ(a, b)                                                                                        \
    do {                                                                                                      \
        const auto& va_ = (a);                                                                                \
        const auto& vb_ = (b);                                                                                \
        if (!(va_ == vb_))                                                                                    \
            wintest::fail(__FILE__, __LINE__,                                                                 \
                          std::string(#a " == " #b ": ") + wintest::show(va_) + " vs " + wintest::show(vb_)); \
    } while (0)
