/*
 * Implements the base exception's text and copying, and stamps out each subclass's name, clone and
 * rethrow with one macro. what() builds its text through ToString, which calls the virtual Print,
 * so a subclass that overrides Print also changes what().
 */
#include "hieexception.h"

#include <ostream>
#include <sstream>

namespace HIEUtil {

Exception::Exception(const char* file, int line) : mstr_file(file), mi_line(line) {}

Exception::~Exception() = default;

std::string Exception::Name() const { return "HIEUtil::Exception"; }

void Exception::Print(std::ostream& out) const
{
    if (mstr_file != nullptr && mi_line > 0) {
        out << mstr_file << ':' << mi_line << ": ";
    }
    out << Name();
}

Exception* Exception::Clone() const { return new Exception(*this); }

void Exception::Rethrow() const { throw *this; }

std::string Exception::ToString() const
{
    std::ostringstream out;
    Print(out);
    return out.str();
}

const char* Exception::what() const noexcept
{
    try {
        // The text is kept in a member so the returned pointer stays valid while the exception
        // lives; each call rebuilds it.
        mstr_what = ToString();
        return mstr_what.c_str();
    } catch (...) {
        // If building the text throws, a fixed literal is returned, because what() must not throw.
        return "HIEUtil::Exception";
    }
}

#define HIE_EXCEPTION_COMMON(Class)                                  \
    std::string Class::Name() const { return "HIEUtil::" #Class; }  \
    Exception* Class::Clone() const { return new Class(*this); }    \
    void Class::Rethrow() const { throw *this; }

HIE_EXCEPTION_COMMON(NullHandleException)
HIE_EXCEPTION_COMMON(ThreadSyscallException)
HIE_EXCEPTION_COMMON(ThreadLockedException)
HIE_EXCEPTION_COMMON(ThreadStartedException)
HIE_EXCEPTION_COMMON(ThreadNotStartedException)
HIE_EXCEPTION_COMMON(UUIDGenerationException)

#undef HIE_EXCEPTION_COMMON

ThreadSyscallException::ThreadSyscallException(const char* file, int line, int error)
    : Exception(file, line), mi_error(error)
{
}

void ThreadSyscallException::Print(std::ostream& out) const
{
    Exception::Print(out);
    if (mi_error != 0) {
        out << ":\nthread syscall exception: ";
        const std::string text = SystemErrorText(mi_error);
        // A code the system has no text for still yields a message.
        out << (text.empty() ? std::string("unknown thread error") : text);
    }
}

}  // namespace HIEUtil
