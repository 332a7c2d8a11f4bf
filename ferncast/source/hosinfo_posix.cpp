#include "hosinfo.h"

// There is no Windows version to read here: the record stays zero and the query fails.
int HOsInfo::Query() {
  *this = HOsInfo();
  return -1;
}
