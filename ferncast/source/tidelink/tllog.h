// The framework's log lines: written to the process log at their level and shown to an
// optional watcher (tools print them, tests look for them) whatever the log's level.
#pragma once

#include <functional>

#include "hlog.h"
#include "hstring.h"

using TLLogWatcher = std::function<void(int level, const HString& line)>;

// Replaces the watcher (empty: none). Safe to call while lines are being logged.
void TLSetLogWatcher(TLLogWatcher watcher);
// Shows a line to the watcher, if there is one.
void TLNotifyLogWatcher(int level, const HString& line);

#define TL_LOG(level, text)                    \
  do {                                         \
    const HString tl_log_text_ = (text);       \
    TLNotifyLogWatcher((level), tl_log_text_); \
    HLOG(level) << tl_log_text_;               \
  } while (0)
