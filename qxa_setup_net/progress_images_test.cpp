#include "qxa_setup_net/progress_images.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "test_tempdir.h"

namespace {

namespace fs = std::filesystem;

// The small PE images of the file helpers' tests: res64.exe carries PNG 135 only,
// sec64.exe a section "QXA.BG" of 700 bytes and no resources.
fs::path Fixture(const char* name) {
  return fs::path(__FILE__).parent_path().parent_path() / "ferncast" / "source" / "testdata" / "pe" / name;
}

HString FolderOf(const TestTempDir& dir) { return dir.Str() + HString(u"/"); }

TEST(ProgressImages, ResourcesGoToTheirFiles) {
  TestTempDir dir;
  EXPECT_EQ(ExtractProgressImages(HString(Fixture("res64.exe").u16string()), FolderOf(dir)), 1);
  const std::string bg = TestTempDir::ReadAll(dir.path() / "bg.png");
  ASSERT_EQ(bg.size(), 208u);
  EXPECT_EQ(bg.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_FALSE(fs::exists(dir.path() / "shadow.png"));  // not in that program: left missing
  EXPECT_FALSE(fs::exists(dir.path() / "InstBgCustom.png"));
}

TEST(ProgressImages, CustomBackgroundComesFromItsSection) {
  TestTempDir dir;
  EXPECT_EQ(ExtractProgressImages(HString(Fixture("sec64.exe").u16string()), FolderOf(dir)), 0);
  const std::string custom = TestTempDir::ReadAll(dir.path() / "InstBgCustom.png");
  ASSERT_EQ(custom.size(), 700u);
  for (size_t i = 0; i < custom.size(); ++i) {
    ASSERT_EQ(static_cast<uint8_t>(custom[i]), static_cast<uint8_t>((i * 7 + 3) & 0xFF)) << i;
  }
}

TEST(ProgressImages, LeftoverCustomBackgroundIsRemoved) {
  TestTempDir dir;
  std::ofstream(dir.path() / "InstBgCustom.png") << "from an earlier run";
  ExtractProgressImages(HString(Fixture("res64.exe").u16string()), FolderOf(dir));
  EXPECT_FALSE(fs::exists(dir.path() / "InstBgCustom.png"));
  // A program file that cannot be read writes nothing at all.
  std::ofstream(dir.path() / "InstBgCustom.png") << "stale";
  EXPECT_EQ(ExtractProgressImages(dir.Str("missing.exe"), FolderOf(dir)), 0);
  EXPECT_FALSE(fs::exists(dir.path() / "InstBgCustom.png"));
}

}  // namespace
