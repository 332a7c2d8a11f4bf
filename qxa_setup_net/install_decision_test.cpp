#include "qxa_setup_net/install_decision.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Records every effect as text and answers the questions from a script of "y"/"n".
class ScriptedUi : public InstallDecisionUi {
 public:
  explicit ScriptedUi(std::string answers) : answers_(std::move(answers)) {}
  void StopAnimation() override { Add("stop"); }
  void StartAnimation() override { Add("start"); }
  void ShowNotice(PromptId id) override { Add(std::string("notice:") + PromptName(id)); }
  bool AskYesNo(PromptId id) override {
    const bool yes = next_ < answers_.size() && answers_[next_++] == 'y';
    Add(std::string("ask:") + PromptName(id) + (yes ? "=yes" : "=no"));
    return yes;
  }
  void Log(const HString& line) override { Add("log:" + line.ToUtf8()); }
  std::string trace;
  size_t answers_used() const { return next_; }

 private:
  void Add(const std::string& e) { trace += (trace.empty() ? "" : "|") + e; }
  std::string answers_;
  size_t next_ = 0;
};

struct Row {
  bool msi;
  bool quiet;
  int judge;
  const char* answers;
  int code;
  const char* trace;
};


// Every customisation kind, mode and judgement (1 and 2 always act alike), with every
// sequence of answers that the prompts can take.
const Row kRows[] = {
    // MSI customisations are refused over any installed agent, without a question.
    {true, false, 0, "", -2, "stop|notice:MSG_MUST_SAME_INSTALLED|log:Check current version have already setup!"},
    {true, true, 0, "", -2, "stop|log:Check current version have already setup!"},
    {true, false, 1, "", -1, "stop|notice:MSG_MUST_OTHER_INSTALLED|log:Check old version when msi setup int a downloading version"},
    {true, true, 2, "", -1, "stop|log:Check old version when msi setup int a downloading version"},
    {true, false, 3, "", 0, "start"},
    {true, true, 3, "", 0, "start"},
    // Other customisations over another agent: ask once unless quiet.
    {false, false, 1, "y", 0, "stop|ask:MSG_MUST_OTHER_INSTALLED_QUERY=yes|start"},
    {false, false, 2, "n", -1, "stop|ask:MSG_MUST_OTHER_INSTALLED_QUERY=no|log:Artificial  exit"},
    {false, true, 1, "", 0, "start"},
    {false, true, 2, "", 0, "start"},
    // Over the same customisation: ask twice unless quiet; quiet reinstalls.
    {false, true, 0, "", 0, "stop|start"},
    {false, false, 0, "n", -2, "stop|ask:MSG_MUST_SAME_INSTALLED_QUERY=no|log:Check current version have already setup!"},
    {false, false, 0, "yn", -2,
     "stop|ask:MSG_MUST_SAME_INSTALLED_QUERY=yes|ask:MSG_MUST_SAME_INSTALLED_QUERY_TWICE=no|log:current version have already setup  exit"},
    {false, false, 0, "yy", 0,
     "stop|ask:MSG_MUST_SAME_INSTALLED_QUERY=yes|ask:MSG_MUST_SAME_INSTALLED_QUERY_TWICE=yes|start"},
    // Nothing installed.
    {false, false, 3, "", 0, "start"},
    {false, true, 3, "", 0, "start"},
};

TEST(DecideInstall, WholeTable) {
  for (const Row& r : kRows) {
    for (bool absent_only : {false, true}) {
      ScriptedUi ui(r.answers);
      const int code = DecideInstall({r.msi, r.quiet, absent_only, r.judge}, ui);
      SCOPED_TRACE(testing::Message() << "msi=" << r.msi << " quiet=" << r.quiet << " absent_only=" << absent_only
                                      << " judge=" << r.judge << " answers=" << r.answers);
      if (absent_only && r.judge != 3) {
        // Any agent present ends absent-only mode at once, without a prompt.
        EXPECT_EQ(code, -3);
        EXPECT_EQ(ui.trace, "log:update_judge ret " + std::to_string(r.judge));
      } else {
        EXPECT_EQ(code, r.code);
        EXPECT_EQ(ui.trace, r.trace);
        EXPECT_EQ(ui.answers_used(), std::string(r.answers).size());  // every scripted answer was asked for
      }
      if (r.quiet) {
        EXPECT_EQ(ui.trace.find("ask:"), std::string::npos);
        EXPECT_EQ(ui.trace.find("notice:"), std::string::npos);
      }
    }
  }
}

TEST(DecideInstall, MsiCustomisationNeedsBothUrlsToEndInMsi) {
  EXPECT_TRUE(IsMsiCustomisation(u"http://a/x86.msi", u"http://a/X64.MSI"));
  EXPECT_FALSE(IsMsiCustomisation(u"http://a/x86.msi", u"http://a/x64.exe"));
  EXPECT_FALSE(IsMsiCustomisation(u"", u"http://a/x64.msi"));
  EXPECT_FALSE(IsMsiCustomisation(u"", u""));
}

TEST(PromptText, LanguageAndUnknownIdentifiers) {
  EXPECT_EQ(PromptText(PromptId::kTips, 2052), HString(u"提示"));
  EXPECT_EQ(PromptText(PromptId::kTips, 1033), HString(u"Tips"));
  EXPECT_EQ(PromptText(PromptId::kMustOsNotSupport, 1028), HString(u"The Os not supported"));  // zh-TW reads English
  EXPECT_TRUE(PromptText(static_cast<PromptId>(999), 2052).IsEmpty());
}

}  // namespace
