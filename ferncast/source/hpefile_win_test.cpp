// The portable readers agree with the Windows loader and version API on the same images;
// file attributes and deletion of a file in use behave as on Windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "hfile.h"
#include "hfilesys.h"
#include "hfileversion.h"
#include "hpefile.h"
#include "test_tempdir.h"

namespace {

namespace fs = std::filesystem;

// A leading slash gets the Z: drive with no separator check, since this file only builds on
// Windows.
HString Fixture(const std::string& name) {
    std::string s = (fs::path(__FILE__).parent_path() / "testdata" / "pe" / name).string();
    if (!s.empty() && s[0] == '/') s = "Z:" + s;
    return HString::FromUtf8(s);
}

std::string LoaderResource(const HString& exe, const wchar_t* type, WORD id) {
    // Mapped as a data file, the image gives up its resources without any of its code being run.
    HMODULE m = LoadLibraryExW(exe.wstr(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // The two marker texts differ from every payload, so a loader failure shows up as a mismatch
    // rather than as an empty match.
    if (!m) return "<not loaded>";
    std::string out = "<not found>";
    if (HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(id), type)) {
        HGLOBAL g = LoadResource(m, r);
        const char* p = static_cast<const char*>(LockResource(g));
        if (p) out.assign(p, SizeofResource(m, r));
    }
    FreeLibrary(m);
    return out;
}

HString LoaderString(const std::vector<char>& info, const wchar_t* key) {
    struct Translation {
        WORD language, codepage;
    }* t = nullptr;
    UINT n = 0;
    // The Translation value holds pairs of 16-bit language and code page; fewer than 4 bytes means
    // not even one pair.
    if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&t), &n) || n < 4) {
        return HString(u"<no translation>");
    }
    wchar_t path[128];
    // The key is made from the first pair as eight hex digits, e.g. language 0x0407 with code page
    // 0x04B0 gives "040704b0".
    swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", t->language, t->codepage, key);
    wchar_t* value = nullptr;
    if (!VerQueryValueW(info.data(), path, reinterpret_cast<void**>(&value), &n)) return HString();
    return HString(value).Stripped();
}

TEST(PeLoaderAgreement, ResourcesMatchTheLoader) {
    TestTempDir dir;
    struct {
        const char* image;
        const char16_t* type;
        WORD id;
    } cases[] = {{"res64.exe", u"PNG", 135}, {"res64.exe", u"CERT", 151}, {"res32.exe", u"PNG", 135}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        // char16_t and wchar_t are both 16-bit on Windows, so the type name passes to the loader
        // as it is.
        const std::string expected = LoaderResource(Fixture(c.image), reinterpret_cast<const wchar_t*>(c.type), c.id);
        ASSERT_EQ(0, ExtractResourceToFile(Fixture(c.image), c.id, HString(c.type), dir.Str("out.bin")));
        EXPECT_EQ(expected, TestTempDir::ReadAll(dir.path() / "out.bin"));
    }
}

TEST(PeLoaderAgreement, VersionInformationMatchesTheVersionApi) {
    for (const char* name : {"res64.exe", "ver407.exe"}) {
        SCOPED_TRACE(name);
        const HString exe = Fixture(name);
        DWORD handle = 0;
        const DWORD size = GetFileVersionInfoSizeW(exe.wstr(), &handle);
        ASSERT_GT(size, 0u);
        std::vector<char> info(size);
        ASSERT_TRUE(GetFileVersionInfoW(exe.wstr(), 0, size, info.data()));
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT n = 0;
        ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &n));
        wchar_t text[64];
        swprintf(text, 64, L"%d.%d.%d.%d", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                 HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));

        HFileVersion v;
        ASSERT_EQ(0, v.Read(exe));
        EXPECT_EQ(HString(text), v.mstr_file_version);
        EXPECT_EQ(LoaderString(info, L"CompanyName"), v.mstr_company_name);
        EXPECT_EQ(LoaderString(info, L"ProductName"), v.mstr_product_name);
    }
}

TEST(HFileWin, HiddenAttributeIsCleared) {
    TestTempDir dir;
    std::ofstream(dir.path() / "h") << "x";
    ASSERT_TRUE(hfilesys::SetHidden(dir.Str("h"), true));
    EXPECT_TRUE(GetFileAttributesW(dir.Str("h").wstr()) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(0, HFile::ClearHidden(dir.Str("h")));
    EXPECT_FALSE(GetFileAttributesW(dir.Str("h").wstr()) & FILE_ATTRIBUTE_HIDDEN);
}

TEST(HFileWin, DeleteWithTheNtPrefixOnALongPath) {
    TestTempDir dir;
    HString deep = dir.Str();
    // Ten nested folders of 30 letters each add 310 characters, which puts the path past the
    // 260-character MAX_PATH.
    for (int i = 0; i < 10; ++i) deep += HString(u"\\") + HString(std::u16string(30, static_cast<char16_t>(u'a' + i)));
    ASSERT_EQ(0, HFile::CreateFolderTree(deep));
    const HString file = deep + HString(u"\\victim.txt");
    ASSERT_EQ(0, HFile::EnsureFile(file));
    EXPECT_TRUE(HFile::WithDeletePrefix(file).StartsWith(HString(u"\\??\\")));
    EXPECT_TRUE(HFile::Delete(file));
    EXPECT_FALSE(HFile::Exists(file));
}

TEST(HFileWin, SecondWriterIsRefused) {
    TestTempDir dir;
    hfilesys::File first, second;
    // The first handle shares only reading, so a second open that asks to write is refused
    // whatever it offers to share.
    ASSERT_TRUE(first.Open(dir.Str("f"), hfilesys::File::Mode::kCreateTruncate, hfilesys::File::kShareRead));
    EXPECT_FALSE(second.Open(dir.Str("f"), hfilesys::File::Mode::kWriteExisting,
                             hfilesys::File::kShareRead | hfilesys::File::kShareWrite));
    EXPECT_EQ(static_cast<uint32_t>(ERROR_SHARING_VIOLATION), second.LastError());
}

}  // namespace
