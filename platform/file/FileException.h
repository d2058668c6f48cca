#pragma once

#include <exception>
#include <string>

namespace plat {

// The class library's file exception: a cause code the product compares with
// the named causes, the operating system's error number (errno here) and the
// file name. Thrown by plat::File and filled in by the non-throwing Open.
class FileException : public std::exception {
public:
    // Plain enum on purpose: product code compares the int m_cause with these.
    enum Cause : int {
        none = 0,
        genericException = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };

    FileException() = default;
    FileException(int cause, long osError, std::string fileName);

    // The cause that the class library reports for an errno value.
    static Cause OsErrorToCause(long osError);
    // Builds the exception for an errno value (cause from OsErrorToCause).
    static FileException FromOsError(long osError, const std::string& fileName);
    [[noreturn]] static void ThrowOsError(long osError, const std::string& fileName);

    // "FileException(<number>) File <name> OS Err <errno>" as the product's logs
    // write it; the number is the caller's own place code.
    std::string Format(int number) const;
    // The same line with the cause as the number.
    std::string Format() const { return Format(m_cause); }

    const char* what() const noexcept override;

    int m_cause = none;
    long m_lOsError = -1;
    std::string m_strFileName;

private:
    mutable std::string m_what;
};

} // namespace plat
