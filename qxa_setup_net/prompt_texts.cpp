/*
 * Looks up each prompt by its id in a fixed table holding its log name and its Simplified Chinese
 * and English texts. PromptText picks the Chinese text only for language 2052 and the English text
 * for every other value. An id missing from the table gives an empty HString from PromptText and
 * an empty name from PromptName.
 */
#include "qxa_setup_net/prompt_texts.h"

namespace {

// The Simplified Chinese language id, the only value that selects the Chinese texts.
constexpr int kLanguageSimplifiedChinese = 2052;

struct PromptEntry {
  PromptId id;
  const char* name;
  const char16_t* chinese;
  const char16_t* english;
};

// The English texts are the product's own wording, kept as the agent's users know them.
constexpr PromptEntry kPrompts[] = {
    {PromptId::kTips, "MSG_TIPS", u"提示", u"Tips"},
    {PromptId::kMustCust, "MSG_MUST_CUST", u"运行安装程序前，必须先进行客户化！",
     u"You must cust the param before you run the program"},
    {PromptId::kMustOtherInstalled, "MSG_MUST_OTHER_INSTALLED", u"检测到您已安装了该程序的其他版本！",
     u"You have installed other version"},
    {PromptId::kMustSameInstalled, "MSG_MUST_SAME_INSTALLED", u"检测到您已安装了该程序，请卸载后再安装",
     u"You have installed the same version, please unintalled first."},
    {PromptId::kMustOtherInstalledQuery, "MSG_MUST_OTHER_INSTALLED_QUERY",
     u"检测到您已安装了该程序的其他版本，是否覆盖安装？",
     u"You have installed other version,  do you want to install force"},
    {PromptId::kMustSameInstalledQuery, "MSG_MUST_SAME_INSTALLED_QUERY",
     u"检测到您已安装了该程序的相同版本，是否覆盖安装？",
     u"You have installed the same version, do you want to install force"},
    {PromptId::kMustSameInstalledQueryTwice, "MSG_MUST_SAME_INSTALLED_QUERY_TWICE", u"请再次确认是否强制安装？",
     u"Please make sure angain"},
    {PromptId::kMustOsNotSupport, "MSG_MUST_OS_NOT_SUPPORT", u"不支持的操作系统！", u"The Os not supported"},
};

// Linear search over the small table; the first entry with a matching id wins.
const PromptEntry* Find(PromptId id) {
  for (const PromptEntry& e : kPrompts)
    if (e.id == id) return &e;
  return nullptr;
}

}  // namespace

HString PromptText(PromptId id, int ui_language) {
  const PromptEntry* e = Find(id);
  if (!e) return HString();
  // Language 1033, or any value other than 2052, gives the English text.
  return HString(ui_language == kLanguageSimplifiedChinese ? e->chinese : e->english);
}

const char* PromptName(PromptId id) {
  const PromptEntry* e = Find(id);
  return e ? e->name : "";
}
