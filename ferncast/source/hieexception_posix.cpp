#include "hieexception.h"

#include <cerrno>
#include <cstring>

namespace HIEUtil {

std::string SystemErrorText(int error)
{
    char buffer[256] = {};
    // The GNU strerror_r returns a pointer that may or may not be the buffer.
    const char* text = strerror_r(error, buffer, sizeof(buffer));
    if (text == nullptr || *text == '\0') {
        return {};
    }
    std::string result(text);
    // glibc invents "Unknown error <n>" for codes it has no text for: that is no text.
    if (result.rfind("Unknown error", 0) == 0) {
        return {};
    }
    return result;
}

int LastSystemError() { return errno; }

}  // namespace HIEUtil
