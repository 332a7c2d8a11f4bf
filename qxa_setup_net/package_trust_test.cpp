/*
 * Tests the signature rules against a scripted FakeSystem that records checks, imports, retry
 * notices and log lines. It covers the publisher match, the one-time root import, which import
 * results lead to a second check, and the attempt limit of the retry notice.
 */
#include "qxa_setup_net/package_trust.h"

#include <gtest/gtest.h>

#include <vector>

#include "hpesign.h"

namespace {

const HString kPublisher(u"Vantorq Development Test Publisher");
const HString kPackage(u"C:\\tmp\\qxa_setup64_1.exe");

// A scripted system: the signer check answers from a list, one answer per call.
struct FakeSystem {
  struct Answer {
    int code;
    const char16_t* signer;
  };
  std::vector<Answer> answers;
  int import_result = kRootImported;
  int checks = 0;
  int imports = 0;
  std::vector<int> notices;
  std::vector<HString> lines;

  SignatureTestOps Ops() {
    SignatureTestOps ops;
    ops.check_signed = [this](const HString& path, HString& signer) {
      EXPECT_EQ(path, kPackage);
      // answers.at throws when a test makes more checks than it scripted, so an unexpected extra
      // check fails the test.
      const Answer a = answers.at(static_cast<size_t>(checks++));
      signer = HString(a.signer);
      return a.code;
    };
    ops.import_root = [this] { ++imports; return import_result; };
    ops.retry_notice = [this](int attempt) { notices.push_back(attempt); };
    ops.log = [this](const HString& line) { lines.push_back(line); };
    return ops;
  }
};

// Each case scripts one answer. A nonzero system result passes through unchanged, and only a
// passing check with the exact publisher returns 0. The signer is handed back even when it is
// rejected.
TEST(PackageSigner, OnlyTheExpectedPublisherPasses) {
  struct Case {
    int code;
    const char16_t* signer;
    const HString expected;
    int want;
  } cases[] = {
      {0, u"Vantorq Development Test Publisher", kPublisher, 0},
      {0, u"Other Publisher", kPublisher, kSignedNotTrusted},
      {0, u"vantorq development test publisher", kPublisher, kSignedNotTrusted},  // exact match only
      {0, u"Vantorq Development Test Publisher ", kPublisher, kSignedNotTrusted},
      {0, u"", HString(), kSignedNotTrusted},  // no configured publisher accepts nobody
      {0, u"Anyone", HString(), kSignedNotTrusted},
      {kSignedNotTrusted, u"Vantorq Development Test Publisher", kPublisher, kSignedNotTrusted},
      {-1, u"", kPublisher, -1},
      {-5, u"", kPublisher, -5},
  };
  for (const Case& c : cases) {
    FakeSystem sys;
    sys.answers = {{c.code, c.signer}};
    HString signer;
    EXPECT_EQ(CheckPackageSigner(kPackage, c.expected, signer, sys.Ops()), c.want) << HString(c.signer).ToUtf8();
    EXPECT_EQ(signer, HString(c.signer));
  }
}

TEST(PackageSignatureTest, AcceptedAtOnceNeedsNoImportAndNoNotice) {
  FakeSystem sys;
  sys.answers = {{0, kPublisher.c_str()}};
  bool pending = true;
  EXPECT_EQ(RunSignatureTest(kPackage, 1, kPublisher, pending, sys.Ops()), 0);
  // Success leaves the one-time import flag set for later attempts.
  EXPECT_TRUE(pending);
  EXPECT_EQ(sys.imports, 0);
  EXPECT_TRUE(sys.notices.empty());
  ASSERT_EQ(sys.lines.size(), 1u);
  EXPECT_EQ(sys.lines[0], HString(u"test_pe_file_signed ret 0, str_company=Vantorq Development Test Publisher"));
}

TEST(PackageSignatureTest, FirstFailureImportsTheRootOnceAndTestsAgain) {
  FakeSystem sys;
  sys.answers = {{kSignedNotTrusted, kPublisher.c_str()}, {0, kPublisher.c_str()}};
  bool pending = true;
  EXPECT_EQ(RunSignatureTest(kPackage, 1, kPublisher, pending, sys.Ops()), 0);
  EXPECT_FALSE(pending);
  EXPECT_EQ(sys.imports, 1);
  EXPECT_EQ(sys.checks, 2);
  EXPECT_TRUE(sys.notices.empty());
  ASSERT_EQ(sys.lines.size(), 3u);
  // The log holds the first result, then the import result, then the second result.
  EXPECT_EQ(sys.lines[1], HString(u"Import_Root_CA ret 1002"));
  EXPECT_EQ(sys.lines[2], HString(u"test_pe_file_signed2 ret 0, str_company=Vantorq Development Test Publisher"));

  // A later failure of the same run does not import again.
  sys.answers.push_back({-1, u""});
  // The first failure cleared the flag, so this failing attempt checks once, imports nothing and
  // posts notice 2.
  EXPECT_EQ(RunSignatureTest(kPackage, 2, kPublisher, pending, sys.Ops()), -1);
  EXPECT_EQ(sys.imports, 1);
  EXPECT_EQ(sys.checks, 3);
  EXPECT_EQ(sys.notices, std::vector<int>{2});
}

TEST(PackageSignatureTest, ImportResultDecidesWhetherToTestAgain) {
  struct Case {
    int import_result;
    int checks;
  } cases[] = {{kRootImported, 2}, {kRootAlreadyPresent, 2}, {kRootNoStore, 1}, {kRootAddFailed, 1},
               {kRootNoFile, 1}};
  // Imported (1002) and already present (1001) are positive and lead to a second check; the
  // negative codes stop after the first. Both checks fail, so attempt 3 gets its notice in every
  // case.
  for (const Case& c : cases) {
    FakeSystem sys;
    sys.import_result = c.import_result;
    sys.answers = {{-1, u""}, {-1, u""}};
    bool pending = true;
    EXPECT_EQ(RunSignatureTest(kPackage, 3, kPublisher, pending, sys.Ops()), -1) << c.import_result;
    EXPECT_EQ(sys.checks, c.checks) << c.import_result;
    EXPECT_EQ(sys.notices, std::vector<int>{3});
  }
}

TEST(PackageSignatureTest, RetryNoticeWhileAttemptsAreSixOrLess) {
  for (int attempt = 1; attempt <= 8; ++attempt) {
    FakeSystem sys;
    sys.answers = {{0, u"Other Publisher"}};
    // With pending false there is no import, so each attempt is one failed check. Attempts 1 to 6
    // post their own number; attempts 7 and 8 post none.
    bool pending = false;
    EXPECT_EQ(RunSignatureTest(kPackage, attempt, kPublisher, pending, sys.Ops()), kSignedNotTrusted);
    EXPECT_EQ(sys.notices.size(), attempt <= 6 ? 1u : 0u) << attempt;
    if (!sys.notices.empty()) EXPECT_EQ(sys.notices[0], attempt);
  }
}

}  // namespace
