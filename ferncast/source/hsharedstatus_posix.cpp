#include "hsharedstatus.h"

// No agent region here: nothing opens.

void SharedStatusRegion::CreateCompanions() {}

SharedStatusRegion::~SharedStatusRegion() = default;

int SharedStatusRegion::OpenView() { return kNoMapping; }

bool SharedStatusRegion::ViewReadable() const { return false; }
