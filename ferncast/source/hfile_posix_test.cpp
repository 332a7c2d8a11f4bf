// Links on POSIX: tree deletion and scans must never follow them out of the tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "hfile.h"
#include "hfilesys.h"
#include "hfolderscanner.h"
#include "test_tempdir.h"

namespace {

namespace fs = std::filesystem;

TEST(HFileLinks, DeleteTreeRemovesLinksButNotTheirTargets) {
    TestTempDir dir;
    fs::create_directories(dir.path() / "outside");
    std::ofstream(dir.path() / "outside" / "keep") << "x";
    fs::create_directories(dir.path() / "tree");
    fs::create_directory_symlink(dir.path() / "outside", dir.path() / "tree" / "link");
    fs::create_symlink(dir.path() / "outside" / "keep", dir.path() / "tree" / "filelink");
    EXPECT_EQ(0, HFile::DeleteTree(dir.Str("tree")));
    EXPECT_FALSE(fs::exists(dir.path() / "tree"));
    EXPECT_TRUE(fs::exists(dir.path() / "outside" / "keep"));
}

TEST(HFileLinks, RecursiveScanReportsButDoesNotEnterFolderLinks) {
    TestTempDir dir;
    fs::create_directories(dir.path() / "tree" / "sub");
    fs::create_directory_symlink(dir.path() / "tree", dir.path() / "tree" / "sub" / "loop");
    HFolderScanner s;
    s.mb_recursive = true;
    s.mvt_roots.push_back(dir.Str("tree"));
    EXPECT_EQ(0, s.Scan());
    ASSERT_EQ(2u, s.mvt_entries.size());  // sub and the link, once each
    EXPECT_EQ(HString(u"loop"), s.mvt_entries[1].mstr_name);
    EXPECT_TRUE(s.mvt_entries[1].mb_folder);
}

}  // namespace

namespace {

// Writers share files for reading only, here as on Windows: a second writer is refused.
TEST(HFileSharing, SecondWriterIsRefusedButReadersAreNot) {
    TestTempDir dir;
    hfilesys::File first, second, reader;
    ASSERT_TRUE(first.Open(dir.Str("f"), hfilesys::File::Mode::kCreateTruncate, hfilesys::File::kShareRead));
    EXPECT_FALSE(second.Open(dir.Str("f"), hfilesys::File::Mode::kWriteExisting,
                             hfilesys::File::kShareRead | hfilesys::File::kShareWrite));
    EXPECT_TRUE(reader.Open(dir.Str("f"), hfilesys::File::Mode::kRead,
                            hfilesys::File::kShareRead | hfilesys::File::kShareWrite));
    first.Close();
    // An open reader that lets others write does not keep a writer out.
    EXPECT_TRUE(first.Open(dir.Str("f"), hfilesys::File::Mode::kCreateTruncate, hfilesys::File::kShareRead));
    first.Close();
    EXPECT_TRUE(second.Open(dir.Str("f"), hfilesys::File::Mode::kWriteExisting,
                            hfilesys::File::kShareRead | hfilesys::File::kShareWrite));
}

}  // namespace
