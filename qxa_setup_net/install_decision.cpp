/*
 * Decides whether the install may go on, from the judgement of what is installed, the MSI flag,
 * quiet mode and absent-only mode. The checks run in a fixed order: absent-only first, then the
 * MSI rules, then another customisation, then the same customisation, and every other judgement
 * goes on. Each go-on path ends with StartAnimation, and each refusal after the absent-only check
 * begins with StopAnimation. For example, an MSI package over judge 1 without quiet mode stops the
 * animation, shows the notice, logs and returns -1.
 */
#include "qxa_setup_net/install_decision.h"

// Both URLs must match, and case is ignored; an empty URL never matches.
bool IsMsiCustomisation(const HString& x86_url, const HString& x64_url) {
  return x86_url.EndsWith(u".msi", true) && x64_url.EndsWith(u".msi", true);
}

int DecideInstall(const InstallDecisionInput& in, InstallDecisionUi& ui) {
  const int judge = in.judge;
  // Judgements 0, 1 and 2 count as installed. Any other value, including unknown ones, falls
  // through to the final go-on.
  const bool installed = judge == kJudgeSameCustomisation || judge == kJudgeOtherBelow ||
                         judge == kJudgeOtherAtOrAbove;
  const bool other = judge == kJudgeOtherBelow || judge == kJudgeOtherAtOrAbove;

  // This check comes before the MSI and quiet rules, so absent-only mode ends with a single log
  // line and never touches the animation.
  if (in.absent_only && installed) {
    ui.Log(HString(u"update_judge ret ") + HString(judge));
    return kDecisionAbsentOnly;
  }

  if (in.msi_customisation) {
    // An MSI package cannot be installed over an existing agent: refuse, never ask.
    if (judge == kJudgeSameCustomisation) {
      ui.StopAnimation();
      if (!in.quiet) ui.ShowNotice(PromptId::kMustSameInstalled);
      ui.Log(u"Check current version have already setup!");
      return kDecisionSameStays;
    }
    if (other) {
      ui.StopAnimation();
      if (!in.quiet) ui.ShowNotice(PromptId::kMustOtherInstalled);
      ui.Log(u"Check old version when msi setup int a downloading version");
      return kDecisionOtherRefused;
    }
    ui.StartAnimation();
    return kDecisionGoOn;
  }

  if (other) {
    if (in.quiet) {
      ui.StartAnimation();
      return kDecisionGoOn;
    }
    ui.StopAnimation();
    if (!ui.AskYesNo(PromptId::kMustOtherInstalledQuery)) {
      ui.Log(u"Artificial  exit");
      return kDecisionOtherRefused;
    }
    ui.StartAnimation();
    return kDecisionGoOn;
  }

  // The animation is stopped even in quiet mode, so a quiet reinstall gives the trace stop then
  // start.
  if (judge == kJudgeSameCustomisation) {
    ui.StopAnimation();
    if (in.quiet) {
      // The same customisation is installed over itself.
      ui.StartAnimation();
      return kDecisionGoOn;
    }
    if (!ui.AskYesNo(PromptId::kMustSameInstalledQuery)) {
      ui.Log(u"Check current version have already setup!");
      return kDecisionSameStays;
    }
    // The second question is only asked after a Yes to the first; a No to either keeps the
    // installed agent.
    if (!ui.AskYesNo(PromptId::kMustSameInstalledQueryTwice)) {
      ui.Log(u"current version have already setup  exit");
      return kDecisionSameStays;
    }
    ui.StartAnimation();
    return kDecisionGoOn;
  }

  // Nothing installed (or an unknown judgement): go on.
  ui.StartAnimation();
  return kDecisionGoOn;
}
