// POSIX side of the text type: the ANSI code page is ISO-8859-1 here (see hstring.h).
#include "hstring.h"

#include <cstdio>

namespace hstring_platform {

bool AnsiToUtf16(std::string_view ansi, std::u16string& out) {
    out.clear();
    out.reserve(ansi.size());
    for (char b : ansi) out.push_back(static_cast<unsigned char>(b));
    return true;
}

bool Utf16ToAnsi(std::u16string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    for (char16_t c : text) {
        if (c > 0xFF) return false;  // not representable in the code page
        out.push_back(static_cast<char>(c));
    }
    return true;
}

void PrintLine(const std::u16string& text) {
    // The terminal speaks UTF-8 here.
    std::string utf8 = HString(text).ToUtf8();
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fputc('\n', stdout);
}

}  // namespace hstring_platform
