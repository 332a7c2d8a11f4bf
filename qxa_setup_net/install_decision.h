// Whether the install may go on, given what is installed and how the installer runs.
// The decision is plain logic: it asks and shows only through InstallDecisionUi, which the
// worker implements with message boxes and install-status messages and tests script.
#pragma once

#include "hstring.h"
#include "qxa_setup_net/prompt_texts.h"

// What update_judge found.
enum JudgeResult : int {
  kJudgeSameCustomisation = 0,  // an agent of this same customisation is installed
  kJudgeOtherBelow = 1,         // another (or unknown) customisation below 3.5.6200.2
  kJudgeOtherAtOrAbove = 2,     // another (or unknown) customisation at 3.5.6200.2 or above
  kJudgeNothingInstalled = 3,
};

// Outcome codes of the decision (0: go on).
inline constexpr int kDecisionGoOn = 0;
inline constexpr int kDecisionOtherRefused = -1;  // another version refused, or an MSI meeting one
inline constexpr int kDecisionSameStays = -2;     // the same customisation is installed and stays
inline constexpr int kDecisionAbsentOnly = -3;    // absent-only mode and an agent is present

class InstallDecisionUi {
 public:
  virtual ~InstallDecisionUi() = default;
  virtual void StopAnimation() = 0;
  virtual void StartAnimation() = 0;
  virtual void ShowNotice(PromptId id) = 0;   // OK button
  virtual bool AskYesNo(PromptId id) = 0;     // true for Yes
  virtual void Log(const HString& line) = 0;  // level 3, the worker's source
};

struct InstallDecisionInput {
  bool msi_customisation = false;  // both explicit package URLs end with ".msi"
  bool quiet = false;              // no prompt is ever shown
  bool absent_only = false;        // install only when no agent is present
  int judge = kJudgeNothingInstalled;
};

// True when both explicit URLs end with ".msi", ignoring case.
bool IsMsiCustomisation(const HString& x86_url, const HString& x64_url);

// The decision. Prompts are never shown in quiet mode.
int DecideInstall(const InstallDecisionInput& in, InstallDecisionUi& ui);
