/*
 * Checks PackageHold on the real file system. While a file is held, opening it for writing,
 * deleting it and renaming it all fail, but a read-only open works. After Release the file can be
 * deleted. A missing file, or one already open for writing, cannot be held.
 */
#include "qxa_setup_net/package_hold.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>

#include "test_tempdir.h"

namespace {

HANDLE OpenFor(const HString& path, DWORD access, DWORD share) {
  return CreateFileW(path.wstr(), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
}

TEST(PackageHold, NobodyCanWriteRenameOrDeleteAHeldPackage) {
  TestTempDir dir;
  const HString pkg = dir.Str("pkg.exe");
  const HString moved = dir.Str("moved.exe");
  std::ofstream(dir.path() / "pkg.exe") << "checked bytes";

  PackageHold hold;
  ASSERT_TRUE(hold.Acquire(pkg));
  EXPECT_TRUE(hold.Held());

  // The writer offers every sharing mode, so the failure can only come from the hold refusing
  // write access.
  EXPECT_EQ(OpenFor(pkg, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE),
            INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeleteFileW(pkg.wstr()));
  EXPECT_FALSE(MoveFileW(pkg.wstr(), moved.wstr()));
  // Reading (the signature check, the loader, msiexec) still works.
  HANDLE reader = OpenFor(pkg, GENERIC_READ, FILE_SHARE_READ);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);

  hold.Release();
  EXPECT_FALSE(hold.Held());
  EXPECT_TRUE(DeleteFileW(pkg.wstr()));
}

TEST(PackageHold, AFileOpenForWritingOrMissingCannotBeHeld) {
  TestTempDir dir;
  const HString pkg = dir.Str("pkg.exe");
  PackageHold hold;
  EXPECT_FALSE(hold.Acquire(pkg));
  EXPECT_EQ(hold.LastError(), static_cast<unsigned>(ERROR_FILE_NOT_FOUND));

  std::ofstream(dir.path() / "pkg.exe") << "bytes";
  HANDLE writer = OpenFor(pkg, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(hold.Acquire(pkg));
  // The hold shares read access only, which conflicts with the open writer, so the open fails with
  // a sharing violation. Once the writer closes, the hold succeeds.
  EXPECT_EQ(hold.LastError(), static_cast<unsigned>(ERROR_SHARING_VIOLATION));
  CloseHandle(writer);
  EXPECT_TRUE(hold.Acquire(pkg));
}

}  // namespace
