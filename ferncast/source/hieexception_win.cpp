/*
 * Gets the system's message text for a Windows error code, and the calling thread's last error.
 */
#include "hieexception.h"

#include <windows.h>

namespace HIEUtil {

std::string SystemErrorText(int error)
{
    char* buffer = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(error), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&buffer), 0,
        nullptr);
    if (length == 0 || buffer == nullptr) {
        return {};
    }
    std::string result(buffer, length);
    // FORMAT_MESSAGE_ALLOCATE_BUFFER made FormatMessageA allocate the buffer, so it is freed here
    // once copied.
    LocalFree(buffer);
    while (!result.empty() && (result.back() == '\r' || result.back() == '\n' || result.back() == ' ')) {
        result.pop_back();
    }
    return result;
}

int LastSystemError() { return static_cast<int>(GetLastError()); }

}  // namespace HIEUtil
