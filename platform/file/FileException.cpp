/*
 * Translates errno values into FileException's cause codes and renders an exception as one line of
 * text. FromOsError and ThrowOsError both take the cause from OsErrorToCause and keep the errno
 * itself beside it. The text is built from the public fields at each call, so a field changed
 * after construction shows up in it.
 */
#include "platform/file/FileException.h"

#include <cerrno>
#include <cstdio>
#include <utility>

namespace plat {

FileException::FileException(int cause, long osError, std::string fileName)
    : m_cause(cause), m_lOsError(osError), m_strFileName(std::move(fileName)) {}

FileException::Cause FileException::OsErrorToCause(long osError) {
    switch (osError) {
    case 0:
        return none;
    case ENOENT:
        return fileNotFound;
    case ENAMETOOLONG:
    case ENOTDIR:
    case ELOOP:
    case ENXIO:
    case ENODEV:
        return badPath;
    case EMFILE:
    case ENFILE:
        return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    // An existing name shares accessDenied with the permission errors; a caller that must tell
    // them apart has to look at m_lOsError.
    case EEXIST:
        return accessDenied;
    case EBADF:
        return invalidFile;
    case EBUSY:
        return removeCurrentDir;
    case ESPIPE:
        return badSeek;
    case EIO:
        return hardIO;
    // A non-blocking lock request fails with EAGAIN when another holder has the lock.
    case EAGAIN:
    case ETXTBSY:
        return sharingViolation;
    case EDEADLK:
    case ENOLCK:
        return lockViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return diskFull;
    default:
        return genericException;
    }
}

FileException FileException::FromOsError(long osError, const std::string& fileName) {
    return FileException(OsErrorToCause(osError), osError, fileName);
}

void FileException::ThrowOsError(long osError, const std::string& fileName) {
    throw FromOsError(osError, fileName);
}

std::string FileException::Format(int number) const {
    // The first pass only measures: snprintf returns the length without the terminator. The second
    // may write size() + 1 bytes, because the string has room for its own terminating null.
    const int needed = std::snprintf(nullptr, 0, "FileException(%d) File %s OS Err %ld", number,
                                     m_strFileName.c_str(), m_lOsError);
    std::string text(static_cast<size_t>(needed > 0 ? needed : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, "FileException(%d) File %s OS Err %ld", number,
                  m_strFileName.c_str(), m_lOsError);
    return text;
}

const char* FileException::what() const noexcept {
    // Formed on demand: product code fills the public fields after construction.
    try {
        // Kept in a member so that the returned pointer outlives the call; the next what() on this
        // object replaces the text.
        m_what = Format();
        return m_what.c_str();
    } catch (...) {
        return "FileException";
    }
}

} // namespace plat
