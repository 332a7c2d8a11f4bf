// Kernel objects shared between the product's processes by name. Every name lives in the
// global namespace ("Global\" + name) so that processes of other sessions, services
// included, see it, and every object carries a security descriptor that lets every user
// and every app container open it.
//
// Handles are the system's handles as void*; close them with HNamedObject::Close.
// On POSIX builds there are no such objects: creation gives none (nullptr) and the
// security attributes are nullptr.
#pragma once

#include "hstring.h"

namespace HNamedObject {

// "Global\" + name.
HString GlobalName(const HString& name);

// Decides whether the security descriptor carries an access list: from Windows 8 (6.2)
// on, where app containers exist. Older systems get no access list, which lets everyone in.
bool UsesAccessList(int major, int minor);

// The process-wide SECURITY_ATTRIBUTES (not inheritable) for named objects, built once.
// Its descriptor grants generic-all to Everyone (S-1-1-0), all application packages
// (S-1-15-2-1) and, when that SID is valid, all restricted application packages
// (S-1-15-3-1).
void* SecurityAttributes();

// Creates the mutex "Global\" + name, not initially owned. Returns its handle when this
// process created it; nullptr when it already existed (the handle is closed again), when
// creation was refused ("access denied") or failed otherwise. The caller keeps the handle
// for as long as it wants to be the single instance.
void* CreateSingleInstanceMutex(const HString& name);

void Close(void* handle);

}  // namespace HNamedObject

// The installer's single-instance check: takes the single-instance mutex of that name and
// keeps it until the process ends. True when this process holds it (also on a repeated
// call), false when another process holds it or creation was refused.
bool TakeSingleInstance(const HString& name);
