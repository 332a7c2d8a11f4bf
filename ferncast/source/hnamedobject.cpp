#include "hnamedobject.h"

#include <map>
#include <mutex>

namespace HNamedObject {

HString GlobalName(const HString& name) { return HString(u"Global\\") + name; }

bool UsesAccessList(int major, int minor) { return major > 6 || (major == 6 && minor >= 2); }

}  // namespace HNamedObject

bool TakeSingleInstance(const HString& name) {
  // Held until exit: closing a handle would let a second instance in.
  static std::mutex lock;
  static auto* held = new std::map<HString, void*>();
  std::lock_guard<std::mutex> guard(lock);
  if (held->count(name)) return true;
  void* mutex = HNamedObject::CreateSingleInstanceMutex(name);
  if (!mutex) return false;
  (*held)[name] = mutex;
  return true;
}
