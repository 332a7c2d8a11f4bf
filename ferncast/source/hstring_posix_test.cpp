#include "hstring.h"

#include <gtest/gtest.h>

namespace {

// On POSIX the ANSI code page is ISO-8859-1.
TEST(HStringAnsiPosix, Latin1BothWays) {
    EXPECT_EQ(HString(u"caf\u00e9").ToAnsi(), "caf\xE9");
    EXPECT_EQ(HString("caf\xE9"), HString(u"caf\u00e9"));
    EXPECT_EQ(HString(u"a\u4e2d").ToAnsi(), "");  // not representable: empty
}

}  // namespace
