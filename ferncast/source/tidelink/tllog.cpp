/*
 * Keeps one process-wide log watcher behind a mutex; notification calls a shared copy of it
 * outside the lock.
 */
#include "tidelink/tllog.h"

#include <memory>
#include <mutex>

namespace {

std::mutex g_watcher_mutex;
std::shared_ptr<TLLogWatcher> g_watcher;

}  // namespace

void TLSetLogWatcher(TLLogWatcher watcher) {
  std::lock_guard<std::mutex> lock(g_watcher_mutex);
  g_watcher = watcher ? std::make_shared<TLLogWatcher>(std::move(watcher)) : nullptr;
}

void TLNotifyLogWatcher(int level, const HString& line) {
  std::shared_ptr<TLLogWatcher> watcher;
  {
    std::lock_guard<std::mutex> lock(g_watcher_mutex);
    watcher = g_watcher;
  }
  // Runs unlocked on the copy, so the watcher may log or replace itself without deadlock or being
  // destroyed mid-call.
  if (watcher) (*watcher)(level, line);
}
