/*
 * Checks the platform-independent helpers: global names get the "Global\\" prefix, and the access
 * list applies from version 6.2 on.
 */
#include "hnamedobject.h"

#include <gtest/gtest.h>

namespace {

TEST(HNamedObject, GlobalNames) {
  EXPECT_EQ(HNamedObject::GlobalName(HString(u"{7FE79C4A-F3C4-4d02-95F8-1A33F23ED672}")),
            HString(u"Global\\{7FE79C4A-F3C4-4d02-95F8-1A33F23ED672}"));
}

TEST(HNamedObject, AccessListFromWindows8On) {
  struct Case { int major, minor; bool uses; };
  // The major version is compared first, so 10.0 counts as true despite minor 0.
  const Case cases[] = {{5, 1, false}, {6, 0, false}, {6, 1, false}, {6, 2, true},
                        {6, 3, true},  {10, 0, true}, {11, 0, true}};
  for (const auto& c : cases)
    EXPECT_EQ(HNamedObject::UsesAccessList(c.major, c.minor), c.uses) << c.major << "." << c.minor;
}

}  // namespace
