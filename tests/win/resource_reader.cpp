// Reports what the system reads from the resources of a program file: icon
// group 3 at 16 and 256 pixels, and the version block.
//   resource_reader PROGRAM.exe
//   icon <size> <width>x<height> <fnv1a of the top-down BGRA pixels>
//   file-version a.b.c.d / product-version a.b.c.d / ProductVersion <text>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Loads icon group 3 at size by size pixels and prints its real dimensions with an FNV-1a hash of
// the colour bitmap; returns false when the icon cannot be loaded or read.
bool reportIcon(HMODULE program, int size) {
    HICON icon = static_cast<HICON>(LoadImageW(program, MAKEINTRESOURCEW(3), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    if (!icon) {
        std::printf("icon %d missing %lu\n", size, GetLastError());
        return false;
    }
    ICONINFO info{};
    BITMAP bm{};
    if (!GetIconInfo(icon, &info) || !GetObjectW(info.hbmColor, sizeof bm, &bm)) {
        std::printf("icon %d unreadable\n", size);
        return false;
    }
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = bm.bmWidth;
    bi.bmiHeader.biHeight = -bm.bmHeight;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    // Four bytes per pixel to match the 32-bit request, so a 16x16 icon needs 1024 bytes.
    std::vector<unsigned char> px(size_t(bm.bmWidth) * bm.bmHeight * 4);
    HDC dc = GetDC(nullptr);
    // GetDIBits returns the number of scan lines it copied; fewer than the height still prints,
    // but marked "partial".
    int lines = GetDIBits(dc, info.hbmColor, 0, bm.bmHeight, px.data(), &bi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    // FNV-1a over every byte: XOR in the byte, then multiply by the prime, wrapping modulo 2^32.
    std::uint32_t h = 2166136261u;
    for (unsigned char c : px) h = (h ^ c) * 16777619u;
    std::printf("icon %d %ldx%ld %08x%s\n", size, bm.bmWidth, bm.bmHeight, h, lines == bm.bmHeight ? "" : " partial");
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
    return true;
}

// Each DWORD holds two 16-bit parts, high then low, so ms 0x00010002 and ls 0x00030004 print
// 1.2.3.4.
void printVersion(const char* name, DWORD ms, DWORD ls) {
    std::printf("%s %lu.%lu.%lu.%lu\n", name, ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF);
}

bool reportVersion(const wchar_t* path) {
    DWORD ignored = 0;
    DWORD len = GetFileVersionInfoSizeW(path, &ignored);
    if (!len) {
        std::printf("version missing %lu\n", GetLastError());
        return false;
    }
    std::vector<unsigned char> block(len);
    if (!GetFileVersionInfoW(path, 0, len, block.data())) return false;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT size = 0;
    // "\\" names the root VS_FIXEDFILEINFO; a block shorter than that struct is rejected.
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &size) || size < sizeof *fixed)
        return false;
    printVersion("file-version", fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    printVersion("product-version", fixed->dwProductVersionMS, fixed->dwProductVersionLS);
    wchar_t* text = nullptr;
    // Only the string table for language 0000 and code page 04b0 is read; strings under any other
    // language id make this fail.
    if (!VerQueryValueW(block.data(), L"\\StringFileInfo\\000004b0\\ProductVersion", reinterpret_cast<void**>(&text),
                        &size))
        return false;
    std::printf("ProductVersion %ls\n", text);
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: resource_reader PROGRAM.exe\n", stderr);
        return 2;
    }
    // Mapped as data and as an image resource, so its resources can be read without running its
    // code.
    HMODULE program = LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!program) {
        std::printf("cannot load %ls: %lu\n", argv[1], GetLastError());
        return 1;
    }
    bool ok = reportIcon(program, 16);
    // The call comes before "&& ok", so each report still runs after an earlier one failed.
    ok = reportIcon(program, 256) && ok;
    ok = reportVersion(argv[1]) && ok;
    std::fflush(stdout);
    return ok ? 0 : 1;
}
