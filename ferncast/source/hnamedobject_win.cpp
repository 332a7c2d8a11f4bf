#include "hnamedobject.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include "hosinfo.h"

namespace {

// Lives until the process ends, like the objects that use it.
struct SharedSecurity {
  SECURITY_ATTRIBUTES attributes{};
  SECURITY_DESCRIPTOR descriptor{};
  PACL acl = nullptr;
  PSID sids[3] = {nullptr, nullptr, nullptr};

  SharedSecurity() {
    attributes.nLength = sizeof(attributes);
    attributes.bInheritHandle = FALSE;
    attributes.lpSecurityDescriptor = &descriptor;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);

    HOsInfo os;
    if (os.Query() == 0 && HNamedObject::UsesAccessList(os.major, os.minor)) BuildAccessList();
    // Without an access list (older systems, or when building it failed) the descriptor
    // has a null DACL, which lets everyone in.
    SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE);
  }

  void BuildAccessList() {
    static const wchar_t* const kSids[3] = {L"S-1-1-0", L"S-1-15-2-1", L"S-1-15-3-1"};
    EXPLICIT_ACCESSW entries[3] = {};
    ULONG count = 0;
    for (int i = 0; i < 3; ++i) {
      if (!ConvertStringSidToSidW(kSids[i], &sids[i]) || !IsValidSid(sids[i])) {
        if (i < 2) return;  // the first two are required
        continue;           // the restricted-packages SID only when valid
      }
      EXPLICIT_ACCESSW& e = entries[count++];
      e.grfAccessPermissions = GENERIC_ALL;
      e.grfAccessMode = SET_ACCESS;
      e.grfInheritance = NO_INHERITANCE;
      e.Trustee.TrusteeForm = TRUSTEE_IS_SID;
      e.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
      e.Trustee.ptstrName = static_cast<LPWSTR>(sids[i]);
    }
    PACL built = nullptr;
    if (SetEntriesInAclW(count, entries, nullptr, &built) == ERROR_SUCCESS) acl = built;
  }
};

}  // namespace

namespace HNamedObject {

void* SecurityAttributes() {
  static SharedSecurity security;
  return &security.attributes;
}

void* CreateSingleInstanceMutex(const HString& name) {
  HString full = GlobalName(name);
  HANDLE mutex = CreateMutexW(static_cast<SECURITY_ATTRIBUTES*>(SecurityAttributes()), FALSE,
                              full.wstr());
  if (!mutex) return nullptr;  // access denied (another session's object) or other failure
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return nullptr;
  }
  return mutex;
}

void Close(void* handle) {
  if (handle) CloseHandle(handle);
}

}  // namespace HNamedObject
