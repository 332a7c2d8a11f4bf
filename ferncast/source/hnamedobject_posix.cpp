#include "hnamedobject.h"

// No named kernel objects here.
namespace HNamedObject {

void* SecurityAttributes() { return nullptr; }
void* CreateSingleInstanceMutex(const HString&) { return nullptr; }
void Close(void*) {}

}  // namespace HNamedObject
