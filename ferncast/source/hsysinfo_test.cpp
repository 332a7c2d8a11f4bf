/*
 * Checks the portable pieces of the system queries without depending on the machine: pointer-file
 * parsing against built byte strings, account-name matching, machine-identifier files in a scratch
 * folder, megabyte texts and drive roots. A few tests call the live queries and check only shapes
 * that hold on either platform, such as trailing separators and the bitness relation. The
 * file-based tests write through WriteFile into a TestTempDir, and each case rewrites the same
 * file before the call it checks.
 */
#include "hsysinfo.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "test_tempdir.h"

namespace {

// A pointer file: the two-byte mark, then the text as UTF-16LE.
std::string PointerFile(std::u16string_view text, bool mark = true) {
  // With mark false, two bytes that are not the UTF-16LE byte-order mark take its place, so the
  // parser's skip of the first two bytes can be tested on its own.
  std::string bytes = mark ? std::string("\xFF\xFE", 2) : std::string("xx");
  for (char16_t c : text) {
    // Low byte first, then high byte: this is little-endian UTF-16, the layout
    // ParseBaseRootPointer expects after the mark.
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

TEST(HSysInfoBaseRootPointer, AcceptedFiles) {
  struct Case { std::u16string_view text; const char16_t* root; int64_t number; };
  const Case cases[] = {
      {u"D:\\AgentRoot\n5", u"D:\\AgentRoot", 5},
      {u"D:\\AgentRoot\\\n12\n", u"D:\\AgentRoot\\", 12},
      {u"D:\\AgentRoot\r\n7\r\n", u"D:\\AgentRoot", 7},         // CR LF line ends
      {u"D:\\AgentRoot\n  -3xyz\nmore\nlines", u"D:\\AgentRoot", -3},
      {u"E:\\\u6570\u636E\\Agent Root\n1", u"E:\\\u6570\u636E\\Agent Root", 1},
      {u"D:\\AgentRoot\n9\0ignored\nafter zero", u"D:\\AgentRoot", 9},
  };
  for (const auto& c : cases) {
    HBaseRootPointer parsed;
    ASSERT_TRUE(HSysInfo::ParseBaseRootPointer(PointerFile(c.text), parsed)) << HString(c.text).ToUtf8();
    EXPECT_EQ(parsed.root, HString(c.root));
    EXPECT_EQ(parsed.number, c.number);
  }
  // The mark itself is not checked.
  HBaseRootPointer parsed;
  EXPECT_TRUE(HSysInfo::ParseBaseRootPointer(PointerFile(u"D:\\AgentRoot\n5", false), parsed));
}

TEST(HSysInfoBaseRootPointer, RejectedFiles) {
  const std::u16string_view texts[] = {
      u"D:\\Agent01\n5",          // first line of exactly 10 characters
      u"D:\\AgentRoot\n0",        // number 0
      u"D:\\AgentRoot\nabc",      // no number
      u"D:\\AgentRoot\n",         // empty second line
      u"D:\\AgentRoot",           // one line
      u"",                        // only the mark
      u"D:\\AgentRoot\0\n5",      // text ends before the second line
  };
  for (auto text : texts) {
    HBaseRootPointer parsed;
    EXPECT_FALSE(HSysInfo::ParseBaseRootPointer(PointerFile(text), parsed)) << HString(text).ToUtf8();
    // A rejected file must leave the output's root empty, not half filled.
    EXPECT_TRUE(parsed.root.IsEmpty());
  }
}

TEST(HSysInfoBaseRootPointer, SizeLimitsAndOddContent) {
  HBaseRootPointer parsed;
  // Zero bytes is below the 1-byte minimum; one byte is accepted by size but holds no lines.
  EXPECT_FALSE(HSysInfo::ParseBaseRootPointer(std::string(), parsed));
  EXPECT_FALSE(HSysInfo::ParseBaseRootPointer(std::string(1, '\xFF'), parsed));
  // Three LF bytes: the first two are taken as the mark and the third is an odd half unit that is
  // dropped, so no line is left.
  EXPECT_FALSE(HSysInfo::ParseBaseRootPointer(std::string(3, '\n'), parsed));

  // 2,039 bytes are read, 2,040 are not.
  std::u16string longest = u"D:\\AgentRoot\n5\n";
  // (2039 - 2) / 2 is 1018 units; the mark adds 2 bytes to 2036, and the trailing zero byte makes
  // exactly 2039.
  longest.append((2039 - 2) / 2 - longest.size(), u'x');
  std::string bytes = PointerFile(longest) + std::string(1, '\0');
  ASSERT_EQ(bytes.size(), 2039u);
  EXPECT_TRUE(HSysInfo::ParseBaseRootPointer(bytes, parsed));
  // One byte more, 2040, is over kPointerFileMaxBytes and must be refused before any parsing.
  EXPECT_FALSE(HSysInfo::ParseBaseRootPointer(bytes + "x", parsed));

  // An odd byte count drops the last half unit.
  EXPECT_TRUE(HSysInfo::ParseBaseRootPointer(PointerFile(u"D:\\AgentRoot\n5") + "\x41", parsed));
  EXPECT_EQ(parsed.number, 5);

  // Arbitrary bytes never yield a root that is not two lines' worth.
  std::string noise;
  // A fixed pattern rather than random bytes keeps the test repeatable; only acceptance is
  // optional, and if it happens the two-line rules must still hold.
  for (int i = 0; i < 2000; ++i) noise.push_back(static_cast<char>((i * 37) & 0xFF));
  HBaseRootPointer from_noise;
  if (HSysInfo::ParseBaseRootPointer(noise, from_noise)) {
    EXPECT_GT(from_noise.root.Length(), 10);
    EXPECT_NE(from_noise.number, 0);
  }
}

TEST(HSysInfoAccount, SystemAccountNames) {
  const char16_t* system_names[] = {u"SYSTEM", u"system", u"SyStEm",
                                    u"\u0421\u0418\u0421\u0422\u0415\u041C\u0410",   // СИСТЕМА
                                    u"\u0441\u0438\u0441\u0442\u0435\u043C\u0430"};  // система
  // Upper, lower and mixed case of both names must match.
  for (auto n : system_names) EXPECT_TRUE(HSysInfo::IsSystemAccountName(HString(n))) << HString(n).ToUtf8();
  // Trailing space, a longer word or a different account must not match: the comparison is of the
  // whole name.
  const char16_t* other_names[] = {u"", u"SYSTEM ", u"Administrator", u"LocalSystem", u"SYSTEMS"};
  for (auto n : other_names) EXPECT_FALSE(HSysInfo::IsSystemAccountName(HString(n))) << HString(n).ToUtf8();
}

TEST(HSysInfoMachineId, FallbackAndValidity) {
  // The three numbers are printed in decimal and joined with "-", with no padding: 2^32 - 1 stays
  // "4294967295".
  EXPECT_EQ(HSysInfo::FallbackMachineId(123456789012ull, 4294967295u, 17),
            HString(u"123456789012-4294967295-17"));
  EXPECT_TRUE(HSysInfo::IsValidMachineId(HString(u"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0")));
  // Validity is only a length check, so a 35-character identifier fails even though its shape is
  // otherwise right.
  EXPECT_FALSE(HSysInfo::IsValidMachineId(HString(u"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F")));  // 35
  EXPECT_FALSE(HSysInfo::IsValidMachineId(HString()));
}

TEST(HSysInfoDisk, MegabyteTexts) {
  struct Case { double mb; const char16_t* text; };
  // 1023.9994 stays in megabytes and rounds to three places; 1024 is the first value shown as
  // 1.000 GB; 2097152 MB is 2048 GB.
  const Case cases[] = {{0, u"0.000 MB"},        {1023.9994, u"1023.999 MB"}, {1024, u"1.000 GB"},
                        {1536, u"1.500 GB"},     {12.3456, u"12.346 MB"},     {2097152, u"2048.000 GB"}};
  for (const auto& c : cases) EXPECT_EQ(HSysInfo::FormatMegabytes(c.mb), HString(c.text)) << c.mb;
}

TEST(HSysInfoDisk, DriveOfAPath) {
  // Only the first character is used, with ":\" added after it; its case is kept.
  EXPECT_EQ(HSysInfo::DriveRootOf(HString(u"d")), HString(u"d:\\"));
  EXPECT_EQ(HSysInfo::DriveRootOf(HString(u"C:\\Windows\\Temp")), HString(u"C:\\"));
  EXPECT_TRUE(HSysInfo::DriveRootOf(HString()).IsEmpty());
  EXPECT_EQ(HSysInfo::GetFreeSpaceMB(HString()), 0);
  HDriveSize size;
  EXPECT_FALSE(HSysInfo::GetDriveSize(HString(), size));
}

TEST(HSysInfoTemp, ProbeName) {
  // The probe name is "TestCW." followed by time, random and tick in decimal, joined with ".".
  EXPECT_EQ(HSysInfo::TempProbeName(1700000000, 4242, 987654321ull),
            HString(u"TestCW.1700000000.4242.987654321"));
}

TEST(HSysInfoBitness, A64BitProcessMeans64BitWindows) {
  // A 64-bit process cannot be WOW64, and on a 32-bit process 64-bit Windows is exactly the WOW64
  // case.
  if (sizeof(void*) == 8) {
    EXPECT_FALSE(HSysInfo::IsWow64());  // a 64-bit process is never WOW64
    EXPECT_TRUE(HSysInfo::Is64BitWindows());
  } else {
    EXPECT_EQ(HSysInfo::Is64BitWindows(), HSysInfo::IsWow64());
  }
}

TEST(HSysInfoFolders, AgentFoldersHangBelowTheBaseRoot) {
  HString root = HSysInfo::GetAgentBaseRoot(true);
  EXPECT_TRUE(root.EndsWith(HString(u"\\")));
  EXPECT_EQ(HSysInfo::GetAgentBaseRoot(false) + HString(u"\\"), root);
  EXPECT_EQ(HSysInfo::GetAgentPersonalFolder(), root + HString(u"personal\\"));
  EXPECT_EQ(HSysInfo::GetAgentPublicFolder(), root + HString(u"public\\"));
  // On POSIX the temporary folder ends with "/", on Windows with "\".
  EXPECT_TRUE(HSysInfo::GetTempFolder().EndsWith(HString(u"\\")) ||
              HSysInfo::GetTempFolder().EndsWith(HString(u"/")));
}

}  // namespace

namespace {

void WriteFile(const TestTempDir& dir, const std::string& name, const std::string& bytes) {
  // Binary mode keeps the CR LF and non-text bytes of each case exactly as written.
  std::ofstream(dir.path() / name, std::ios::binary) << bytes;
}

TEST(HSysInfoInstallFolder, PointerFileOrDefault) {
  TestTempDir dir;
  const HString fallback(u"C:\\Program Files\\Morvel\\Vantorq Agent\\");
  struct Case { const char* content; const char16_t* folder; };
  const Case cases[] = {
      {"[Main]\r\nPath=D:\\Agents\\Vantorq\r\n", u"D:\\Agents\\Vantorq\\"},
      {"[Main]\r\nPath = D:\\Agents\\Vantorq\\  \r\n", u"D:\\Agents\\Vantorq\\"},
      {"[Main]\r\nPath=\r\n", fallback.c_str()},
      {"[Other]\r\nPath=D:\\x\r\n", fallback.c_str()},
      {"Path=D:\\x\r\n", fallback.c_str()},                // no section
      {"\x01\x02\xFF\xFE\x00garbage\n[[", fallback.c_str()},
  };
  for (const auto& c : cases) {
    WriteFile(dir, "pointer.dat", c.content);
    EXPECT_EQ(HSysInfo::AgentInstallFolderFrom(dir.Str("pointer.dat"), fallback), HString(c.folder))
        << c.content;
  }
  EXPECT_EQ(HSysInfo::AgentInstallFolderFrom(dir.Str("missing.dat"), fallback), fallback);
}

TEST(HSysInfoMachineIdFile, KeepsAValidIdentifier) {
  TestTempDir dir;
  WriteFile(dir, "id.arc", "[Other]\r\nx=1\r\n[Main]\r\nUUID=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\r\n");
  EXPECT_EQ(HSysInfo::MachineIdFrom(dir.Str("id.arc")), HString(u"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"));
}

TEST(HSysInfoMachineIdFile, ReplacesAnInvalidOneAndStoresIt) {
  TestTempDir dir;
  const std::string contents[] = {
      "[Main]\r\nUUID=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F\r\n",  // 35 characters
      "[Main]\r\nUUID=\r\n", "", "\xFF\xFE\x00\x00junk", "[Main]\r\nuuid=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\r\n"};
  for (const auto& content : contents) {
    WriteFile(dir, "id.arc", content);
    HString id = HSysInfo::MachineIdFrom(dir.Str("id.arc"));
    ASSERT_EQ(id.Length(), 36) << content;
    // A new identifier is uppercase, so it equals its own uppercase form.
    EXPECT_EQ(id, id.ToUpper());
    EXPECT_NE(id, HString(u"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"));
    // Stored: the next reader gets the same identifier.
    EXPECT_EQ(HSysInfo::MachineIdFrom(dir.Str("id.arc")), id) << content;
  }
  // A missing file is created.
  HString id = HSysInfo::MachineIdFrom(dir.Str("new.arc"));
  EXPECT_EQ(HSysInfo::MachineIdFrom(dir.Str("new.arc")), id);
  // A file that cannot be written still gives an identifier.
  EXPECT_EQ(HSysInfo::MachineIdFrom(dir.Str("no_such_folder/id.arc")).Length(), 36);
}

}  // namespace
