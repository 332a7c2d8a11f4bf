// The texts of the worker's prompts, in Simplified Chinese or English.
#pragma once

#include "hstring.h"

enum class PromptId {
  kTips,                          // caption of every prompt
  kMustCust,
  kMustOtherInstalled,
  kMustSameInstalled,
  kMustOtherInstalledQuery,
  kMustSameInstalledQuery,
  kMustSameInstalledQueryTwice,
  kMustOsNotSupport,
};

// Chinese when the user's default UI language is 2052 (zh-CN), English otherwise.
HString PromptText(PromptId id, int ui_language);

// The table's identifiers as the worker's log and tests name them ("MSG_MUST_CUST" ...).
const char* PromptName(PromptId id);
