/*
 * Tests the package rules with plain values: list splitting, six default URLs for three servers in
 * http-then-https order, explicit URLs, the file name, the progress ceiling, the local path,
 * command lines, and the MSI wait driven by a fake clock.
 */
#include "qxa_setup_net/package_plan.h"

#include <gtest/gtest.h>

#include "qxa_setup_net/customisation.h"

namespace {

std::vector<HString> List(std::initializer_list<const char16_t*> items) {
  std::vector<HString> out;
  for (const char16_t* item : items) out.emplace_back(item);
  return out;
}

// Only the server lists vary between cases. Port 8080 and time 20240102 fix the tail of every
// default URL.
Customisation Cust(const char16_t* online, const char16_t* servers) {
  Customisation c;
  c.mstr_online_server_ip = HString(online);
  c.mstr_server_ip = HString(servers);
  c.mstr_web_port = HString(u"8080");
  c.mstr_cust_time = HString(u"20240102");
  return c;
}

TEST(PackagePlan, ServerListSplitsBothListsAsTheyStand) {
  struct Case {
    const char16_t* online;
    const char16_t* servers;
    std::vector<HString> want;
  } cases[] = {
      {u"a,b", u"c", List({u"a", u"b", u"c"})},
      {u"", u"c;d", List({u"c", u"d"})},
      {u"a,,b", u"", List({u"a", u"", u"b"})},   // an empty item between separators stays
      {u"a;b,", u"c,", List({u"a", u"b", u"c"})},  // a trailing separator adds nothing
      {u" a ", u"", List({u" a "})},             // no trimming
      {u"", u"", {}},
  };
  // Each case prints its two inputs on failure, so the failing split can be identified.
  for (const Case& c : cases) {
    EXPECT_EQ(BuildServerList(HString(c.online), HString(c.servers)), c.want)
        << HString(c.online).ToUtf8() << " + " << HString(c.servers).ToUtf8();
  }
}

// Online a,b plus c gives three servers, each yielding http then https, so six URLs in that order.
TEST(PackagePlan, SixDefaultCandidatesInOrder) {
  const PackageCandidates got = BuildCandidateUrls(Cust(u"a,b", u"c"), true);
  const HString tail(u":8080/vqi/download/downloadAgent.htm?file=download/vqi/qxa_setup64_20240102.exe");
  std::vector<HString> want;
  for (const char16_t* s : {u"a", u"b", u"c"}) {
    want.push_back(HString(u"http://") + HString(s) + tail);
    want.push_back(HString(u"https://") + HString(s) + tail);
  }
  EXPECT_EQ(got.vt_urls, want);
  EXPECT_FALSE(got.mb_custom);
  EXPECT_EQ(PackageFileName(got.vt_urls[0]), HString(u"qxa_setup64_20240102.exe"));

  // On a 32-bit system the second URL (https for server c) ends in the narrow prefix.
  const PackageCandidates narrow = BuildCandidateUrls(Cust(u"", u"c"), false);
  ASSERT_EQ(narrow.vt_urls.size(), 2u);
  EXPECT_EQ(PackageFileName(narrow.vt_urls[1]), HString(u"qxa_setup_20240102.exe"));
}

TEST(PackagePlan, ExplicitUrlsOnlyWhenBothAreSet) {
  Customisation c = Cust(u"", u"c");
  c.mstr_x86_url = HString(u"http://h/x86/agent.msi");
  c.mstr_x64_url = HString(u"http://h/x64/agent64.msi");
  PackageCandidates got = BuildCandidateUrls(c, true);
  EXPECT_EQ(got.vt_urls, List({u"http://h/x64/agent64.msi"}));
  EXPECT_TRUE(got.mb_custom);
  EXPECT_EQ(BuildCandidateUrls(c, false).vt_urls, List({u"http://h/x86/agent.msi"}));

  // Clearing one explicit URL falls back to the defaults: one server, so two URLs.
  c.mstr_x86_url.Clear();  // one alone is ignored
  got = BuildCandidateUrls(c, true);
  EXPECT_FALSE(got.mb_custom);
  EXPECT_EQ(got.vt_urls.size(), 2u);
}

// No server items and no explicit URLs leave nothing to try.
TEST(PackagePlan, NoServersNoCandidates) {
  const PackageCandidates got = BuildCandidateUrls(Cust(u"", u""), true);
  EXPECT_TRUE(got.vt_urls.empty());
  EXPECT_FALSE(got.mb_custom);
}

TEST(PackagePlan, FileNameCeilingAndPath) {
  EXPECT_EQ(PackageFileName(HString(u"http://h/a/b\\pkg.MSI")), HString(u"pkg.MSI"));
  EXPECT_EQ(PackageFileName(HString(u"noslash")), HString(u"noslash"));
  EXPECT_EQ(DownloadProgressCeiling(HString(u"pkg.MSI")), 80);
  EXPECT_EQ(DownloadProgressCeiling(HString(u"pkg.exe")), 98);

  const HString temp(u"C:\\users\\root\\Temp\\");
  const HString root(u"C:\\");
  const HString name(u"p.exe");
  struct Case {
    const char16_t* user;
    const char16_t* pass;
    const char16_t* want;
    const char16_t* folder;
  } cases[] = {
      {u"", u"", u"C:\\users\\root\\Temp\\p.exe", u""},
      {u"admin", u"", u"C:\\users\\root\\Temp\\p.exe", u""},
      {u"", u"pw", u"C:\\users\\root\\Temp\\p.exe", u""},
      {u"admin", u"pw", u"C:\\QXASetupTmp\\p.exe", u"C:\\QXASetupTmp\\"},
  };
  for (const Case& c : cases) {
    const PackagePath got = BuildPackagePath(temp, root, name, HString(c.user), HString(c.pass));
    EXPECT_EQ(got.mstr_path, HString(c.want));
    EXPECT_EQ(got.mstr_folder_to_create, HString(c.folder));
  }
  // Already there (the temporary folder is that folder): nothing to create.
  EXPECT_TRUE(BuildPackagePath(HString(u"c:\\qxasetuptmp\\"), root, name, HString(u"u"), HString(u"p"))
                  .mstr_folder_to_create.empty());
}

// An empty own line leaves two blanks before /NoQueryBox. A lower-case /noquerybox already counts,
// so nothing is added for it.
TEST(PackagePlan, CommandLines) {
  const HString pkg(u"C:\\T\\p.exe");
  struct Case {
    const char16_t* own;
    bool quiet;
    const char16_t* want;
  } cases[] = {
      {u"", false, u"\"C:\\T\\p.exe\"  /NoQueryBox"},
      {u"/q", true, u"\"C:\\T\\p.exe\" /q /NoQueryBox /q /s"},
      {u"/noquerybox -v", false, u"\"C:\\T\\p.exe\" /noquerybox -v"},  // passed on once
      {u"/NoQueryBox", true, u"\"C:\\T\\p.exe\" /NoQueryBox /q /s"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExePackageCommandLine(pkg, HString(c.own), c.quiet), HString(c.want)) << HString(c.own).ToUtf8();
  }
  // A path containing a blank stays quoted. A system folder with or without a trailing backslash
  // gives exactly one separator before msiexec.exe.
  EXPECT_EQ(MsiPackageCommandLine(HString(u"C:\\windows\\system32"), HString(u"C:\\T\\a b.msi")),
            HString(u"\"C:\\windows\\system32\\msiexec.exe\" /qn /i \"C:\\T\\a b.msi\""));
  EXPECT_EQ(MsiPackageCommandLine(HString(u"C:\\windows\\system32\\"), HString(u"x.msi")),
            HString(u"\"C:\\windows\\system32\\msiexec.exe\" /qn /i \"x.msi\""));
}

}  // namespace

namespace {

// A clock that only moves when the wait sleeps.
struct FakeWait {
  // The clock starts at 1000, so elapsed time is read as now - 1000.
  uint64_t now = 1000;
  int polls = 0;
  int found_on_poll = -1;  // never
  // The process check counts polls and reports running only on poll number found_on_poll. Sleep
  // advances the clock by the requested milliseconds, so time moves only between polls.
  AgentWaitOps Ops() {
    return {[this] { return ++polls == found_on_poll; }, [this](int ms) { now += static_cast<uint64_t>(ms); },
            [this] { return now; }};
  }
};

TEST(AgentWait, EndsWhenTheAgentAppears) {
  FakeWait w;
  w.found_on_poll = 4;
  EXPECT_TRUE(WaitForAgentProcess(w.Ops()));
  EXPECT_EQ(w.polls, 4);
  // The agent is found on the fourth check, after three sleeps of 500 ms, so the clock reads 1000
  // + 1500.
  EXPECT_EQ(w.now, 1000u + 3 * kAgentPollMs);
}

TEST(AgentWait, GivesUpAfterThirtyMinutesWithoutAnAgent) {
  FakeWait w;
  EXPECT_FALSE(WaitForAgentProcess(w.Ops()));
  EXPECT_EQ(w.now - 1000, kAgentWaitLimitMs);
  // With no agent, the loop checks at the start and after each of 3600 sleeps. It stops when
  // elapsed time reaches exactly 30 minutes, giving 3601 checks.
  EXPECT_EQ(w.polls, static_cast<int>(kAgentWaitLimitMs / kAgentPollMs) + 1);
}

}  // namespace
