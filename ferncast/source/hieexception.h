// The exceptions of the HIEUtil thread classes, the only classes of the foundation that throw.
// Each records the source file and line where it was raised.
#pragma once

#include <exception>
#include <iosfwd>
#include <string>

namespace HIEUtil {

class Exception : public std::exception {
public:
    Exception() = default;
    Exception(const char* file, int line);
    ~Exception() override;

    // The class name, e.g. "HIEUtil::Exception".
    virtual std::string Name() const;
    // "<file>:<line>: " when the file is known and the line is above 0, then the name.
    virtual void Print(std::ostream& out) const;
    // A heap copy of the same dynamic type; the caller owns it.
    virtual Exception* Clone() const;
    // Throws a copy of this exception as its dynamic type.
    [[noreturn]] virtual void Rethrow() const;

    const char* what() const noexcept override;
    const char* File() const { return mstr_file; }
    int Line() const { return mi_line; }

    // Print output as text.
    std::string ToString() const;

private:
    const char* mstr_file = nullptr;  // a literal such as __FILE__, or null
    int mi_line = 0;
    mutable std::string mstr_what;    // backs what()
};

class NullHandleException : public Exception {
public:
    using Exception::Exception;
    std::string Name() const override;
    Exception* Clone() const override;
    [[noreturn]] void Rethrow() const override;
};

// A failed system call of the thread classes; carries the system's error code.
class ThreadSyscallException : public Exception {
public:
    ThreadSyscallException(const char* file, int line, int error);
    std::string Name() const override;
    // Adds ":\nthread syscall exception: " and the system's text for the code (nothing for 0).
    void Print(std::ostream& out) const override;
    Exception* Clone() const override;
    [[noreturn]] void Rethrow() const override;
    int Error() const { return mi_error; }

private:
    int mi_error = 0;
};

class ThreadLockedException : public Exception {
public:
    using Exception::Exception;
    std::string Name() const override;
    Exception* Clone() const override;
    [[noreturn]] void Rethrow() const override;
};

class ThreadStartedException : public Exception {
public:
    using Exception::Exception;
    std::string Name() const override;
    Exception* Clone() const override;
    [[noreturn]] void Rethrow() const override;
};

class ThreadNotStartedException : public Exception {
public:
    using Exception::Exception;
    std::string Name() const override;
    Exception* Clone() const override;
    [[noreturn]] void Rethrow() const override;
};

class UUIDGenerationException : public Exception {
public:
    using Exception::Exception;
    std::string Name() const override;
    Exception* Clone() const override;
    [[noreturn]] void Rethrow() const override;
};

// The system's text for an error code (narrow, without a trailing line end), or empty when
// the system knows none. Implemented per platform.
std::string SystemErrorText(int error);

// The calling thread's last system error code (GetLastError / errno).
int LastSystemError();

}  // namespace HIEUtil
