/*
 * Checks that ANSI conversion round-trips through whatever the system code page is, checking exact
 * bytes only under code page 1252.
 */
#include "hstring.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

TEST(HStringAnsiWin, SystemCodePageRoundTrip) {
    HString text(u"caf\u00e9");
    std::string ansi = text.ToAnsi();
    if (GetACP() == 1252) {
        EXPECT_EQ(ansi, "caf\xE9");
    }
    EXPECT_EQ(HString::FromAnsi(ansi), text);
    EXPECT_EQ(std::wstring(text.wstr()), std::wstring(L"caf\u00e9"));
    EXPECT_EQ(HString(L"wide"), HString(u"wide"));
}

}  // namespace
