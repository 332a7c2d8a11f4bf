// Windows side of the text type: the system ANSI code page (CP_ACP).
#include "hstring.h"

#include <windows.h>

#include <climits>
#include <cstdio>
#include <cwchar>

// wchar_t is 16-bit UTF-16 on Windows, so the units are copied directly; a null pointer leaves the
// string empty.
HString::HString(const wchar_t* text) {
    if (text) mstr_.assign(reinterpret_cast<const char16_t*>(text), std::wcslen(text));
}

// Exactly count units are copied, with no search for a terminator.
HString::HString(const wchar_t* text, size_t count) {
    if (text) mstr_.assign(reinterpret_cast<const char16_t*>(text), count);
}

namespace hstring_platform {

// The first call with a null buffer asks for the length and the second fills the buffer; the
// result is then resized to what was written. Empty input succeeds with empty output, and a length
// above INT_MAX fails because the API takes int lengths.
bool AnsiToUtf16(std::string_view ansi, std::u16string& out) {
    out.clear();
    if (ansi.empty()) return true;
    if (ansi.size() > static_cast<size_t>(INT_MAX)) return false;
    int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    if (n <= 0) return false;
    out.resize(static_cast<size_t>(n));
    n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()),
                            reinterpret_cast<wchar_t*>(out.data()), n);
    if (n <= 0) return false;
    out.resize(static_cast<size_t>(n));
    return true;
}

// Uses the same two-call pattern as AnsiToUtf16, and returns false when either call reports zero
// or fewer bytes.
bool Utf16ToAnsi(std::u16string_view text, std::string& out) {
    out.clear();
    if (text.empty()) return true;
    if (text.size() > static_cast<size_t>(INT_MAX)) return false;
    const wchar_t* w = reinterpret_cast<const wchar_t*>(text.data());
    int n = WideCharToMultiByte(CP_ACP, WC_COMPOSITECHECK, w, static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
    if (n <= 0) return false;
    out.resize(static_cast<size_t>(n));
    n = WideCharToMultiByte(CP_ACP, WC_COMPOSITECHECK, w, static_cast<int>(text.size()), out.data(), n,
                            nullptr, nullptr);
    if (n <= 0) return false;
    out.resize(static_cast<size_t>(n));
    return true;
}

void PrintLine(const std::u16string& text) {
    std::wprintf(L"%ls\n", reinterpret_cast<const wchar_t*>(text.c_str()));
}

}  // namespace hstring_platform
