/*
 * Tests HFolderScanner on a small tree in a temporary folder. It covers the recursive and
 * folders-only options, exclusion by name, by pattern and by full path, pattern roots, file roots
 * and several roots at once, sizes and times in entries, and cancellation. Found turns results
 * into sorted relative names, so the checks do not depend on listing order.
 */
#include "hfolderscanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "hfile.h"
#include "test_tempdir.h"

namespace {

namespace fs = std::filesystem;

// root/a.txt (3 bytes), root/b.log, root/sub/c.txt, root/sub/deep/d.txt, root/skip/e.txt
struct Tree {
    // The tree lives in a member TestTempDir, so it lasts exactly as long as the Tree.
    TestTempDir dir;
    Tree() {
        fs::create_directories(dir.path() / "root" / "sub" / "deep");
        fs::create_directories(dir.path() / "root" / "skip");
        for (const char* f : {"root/a.txt", "root/b.log", "root/sub/c.txt", "root/sub/deep/d.txt", "root/skip/e.txt"}) {
            // Only a.txt gets 3 bytes, so its size can be told apart; every other file holds 1
            // byte.
            std::ofstream(dir.path() / f) << (std::string(f) == "root/a.txt" ? "abc" : "x");
        }
    }
    HString Root() const { return dir.Str("root"); }
};

// The found paths relative to base, with "/" separators, sorted; folders end in "/".
std::vector<std::string> Found(const HFolderScanner& s, const HString& base) {
    std::vector<std::string> out;
    // Every entry path must start with the normalized base plus "\", and its name must equal the
    // last part of its path.
    const HString prefix = HFile::NormalizePath(base) + HString(u"\\");
    for (const HScanEntry& e : s.mvt_entries) {
        EXPECT_TRUE(e.mstr_path.StartsWith(prefix)) << e.mstr_path.ToUtf8();
        EXPECT_EQ(e.mstr_path.FileName(), e.mstr_name);
        std::string rel = e.mstr_path.Mid(prefix.Length()).ToUtf8();
        std::replace(rel.begin(), rel.end(), '\\', '/');
        // The trailing "/" tells folders apart from files in the compared lists.
        out.push_back(rel + (e.mb_folder ? "/" : ""));
    }
    std::sort(out.begin(), out.end());
    return out;
}

using Names = std::vector<std::string>;

TEST(HFolderScanner, OptionsAndExclusions) {
    Tree t;
    // "SKIP" matches skip ignoring case, and since the folder is not entered, e.txt disappears
    // too. "*.txt" removes only files, so all folders remain. "*\sub\deep" matches only the full
    // path of deep, removing deep and d.txt.
    struct Case {
        const char* what;
        bool recursive, folders_only;
        std::vector<const char16_t*> names, patterns;
        Names expected;
    } cases[] = {
        {"one level", false, false, {}, {}, {"a.txt", "b.log", "skip/", "sub/"}},
        {"recursive", true, false, {}, {}, {"a.txt", "b.log", "skip/", "skip/e.txt", "sub/", "sub/c.txt", "sub/deep/", "sub/deep/d.txt"}},
        {"folders only", true, true, {}, {}, {"skip/", "sub/", "sub/deep/"}},
        {"excluded name, not entered", true, false, {u"SKIP"}, {}, {"a.txt", "b.log", "sub/", "sub/c.txt", "sub/deep/", "sub/deep/d.txt"}},
        {"excluded pattern", true, false, {}, {u"*.txt"}, {"b.log", "skip/", "sub/", "sub/deep/"}},
        {"excluded full path", true, false, {}, {u"*\\sub\\deep"}, {"a.txt", "b.log", "skip/", "skip/e.txt", "sub/", "sub/c.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HFolderScanner s;
        s.mb_recursive = c.recursive;
        s.mb_folders_only = c.folders_only;
        for (auto n : c.names) s.mvt_excluded_names.push_back(HString(n));
        for (auto p : c.patterns) s.mvt_excluded_patterns.push_back(HString(p));
        s.mvt_roots.push_back(t.Root());
        EXPECT_EQ(0, s.Scan());
        EXPECT_EQ(c.expected, Found(s, t.Root()));
    }
}

TEST(HFolderScanner, PatternRootsFileRootsAndSeveralRoots) {
    Tree t;
    HFolderScanner s;
    s.AddRoots(HString(u" ") + t.Root() + HString(u"/*.txt |\t") + t.Root() + HString(u"\\sub\\c.txt\r\n| |") +
               t.Root() + HString(u"\\missing"));
    ASSERT_EQ(3u, s.mvt_roots.size());
    EXPECT_EQ(0, s.Scan());
    EXPECT_EQ((Names{"a.txt", "sub/c.txt"}), Found(s, t.Root()));
    // Scan order between the two roots is not asserted, so a.txt is picked by name.
    const HScanEntry& a = s.mvt_entries[0].mstr_name == HString(u"a.txt") ? s.mvt_entries[0] : s.mvt_entries[1];
    EXPECT_EQ(3, a.mi_size);
    EXPECT_GT(a.mi_last_write, 0);

    HFolderScanner excluded;
    excluded.mvt_roots.push_back(t.Root() + HString(u"\\a.txt"));
    // A file root passes through exclusion too, with the name compared ignoring case.
    excluded.mvt_excluded_names.push_back(HString(u"A.TXT"));
    EXPECT_EQ(0, excluded.Scan());
    EXPECT_TRUE(excluded.mvt_entries.empty());
}

TEST(HFolderScanner, EntriesCarrySizesAndTimes) {
    Tree t;
    HFile::FileTimes times;
    times.mi_last_write = 1600000000;
    times.mi_last_access = 1600000000;
    times.mi_creation = 1600000000;
    // A fixed time on b.log shows that mi_last_write comes from the file system.
    ASSERT_EQ(0, HFile::SetFileTimes(t.Root() + HString(u"\\b.log"), times));
    HFolderScanner s;
    s.mvt_roots.push_back(t.Root());
    ASSERT_EQ(0, s.Scan());
    for (const HScanEntry& e : s.mvt_entries) {
        if (e.mstr_name == HString(u"a.txt")) {
            EXPECT_EQ(3, e.mi_size);
        }
        if (e.mstr_name == HString(u"b.log")) {
            EXPECT_EQ(1600000000, e.mi_last_write);
        }
        if (e.mb_folder) {
            EXPECT_EQ(0, e.mi_size);
        }
    }
}

TEST(HFolderScanner, CancelledScanStops) {
    Tree t;
    HFolderScanner s;
    s.mb_recursive = true;
    s.mvt_roots.push_back(t.Root());
    // With cancellation set before the call, Scan returns at the first root without adding
    // anything.
    s.mb_cancelled = true;
    EXPECT_EQ(HFolderScanner::kCancelled, s.Scan());
    EXPECT_TRUE(s.mvt_entries.empty());
}

}  // namespace
