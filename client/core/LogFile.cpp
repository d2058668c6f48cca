#include "client/core/LogFile.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "client/core/FileVersion.h"
#include "client/core/ProgramGlobals.h"
#include "client/core/SpecialFolders.h"
#include "client/core/SystemTimeUtils.h"
#include "platform/time/SystemTime.h"
#include "platform/time/Tick.h"

namespace {

constexpr size_t kCopyBlockBytes = 1024;

// Opens for appending (creating the file); size is the file's length, -1 when
// it cannot be told. Null when the file cannot be opened.
FILE* OpenForAppend(const std::string& path, long& size) {
    size = -1;
    FILE* file = fopen(path.c_str(), "ab");
    if (file != nullptr && fseek(file, 0, SEEK_END) == 0) {
        size = ftell(file);
    }
    return file;
}

// Opens for appending (creating the file) and reports the size; -1 when the
// file cannot be opened.
long ProbeAppend(const std::string& path) {
    long size = -1;
    FILE* file = OpenForAppend(path, size);
    if (file == nullptr) {
        return -1;
    }
    fclose(file);
    return size < 0 ? 0 : size;
}

std::string FormatArgs(const char* fmt, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const int length = vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (length <= 0) {
        return {};
    }
    std::string text(static_cast<size_t>(length), '\0');
    vsnprintf(text.data(), text.size() + 1, fmt, args);
    return text;
}

// Cuts a message to maxBytes without leaving half a UTF-8 character at its end.
void CutMessage(std::string& message, size_t maxBytes) {
    if (message.size() <= maxBytes) {
        return;
    }
    size_t end = maxBytes;
    // Step back over continuation bytes to the lead byte of the last
    // character; drop that character when it does not fit whole.
    size_t lead = end;
    while (lead > 0 && (static_cast<unsigned char>(message[lead]) & 0xC0) == 0x80) {
        --lead;
    }
    if (lead < end && (static_cast<unsigned char>(message[end]) & 0xC0) == 0x80) {
        end = lead;
    }
    message.resize(end);
}

std::string LocalDateTimeText() {
    return SystemTimeToDateTimeText(plat::GetLocalTime());
}

} // namespace

CLogFile::CLogFile(const char* fileName, int32_t maxSizeBytes) : m_nMaxSize(maxSizeBytes) {
    const std::string name = fileName != nullptr ? fileName : "";
    m_strPath = GetRootDriveFolder() + name;
    long size = ProbeAppend(m_strPath);
    if (size < 0) {
        m_strPath = GetAppDataFolder() + name;
        size = ProbeAppend(m_strPath);
    }
    // Only logs with content exist.
    if (size == 0) {
        unlink(m_strPath.c_str());
    }
}

void CLogFile::Write(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const std::string text = FormatArgs(fmt, args);
    va_end(args);
    WriteText(text);
}

void CLogFile::WriteEx(uint32_t flags, const char* fmt, ...) {
    std::lock_guard<plat::CriticalSection> lock(m_cs);

    std::string prefix;
    if ((flags & kPrefixTime) != 0) {
        prefix += LocalDateTimeText();
    }
    if ((flags & kPrefixTitle) != 0) {
        prefix += ' ';
        prefix += g_strProductName;
    }
    if ((flags & kPrefixVersion) != 0) {
        uint16_t major = 0;
        uint16_t minor = 0;
        uint16_t build = 0;
        uint16_t revision = 0;
        if (GetFileVersion(major, minor, build, revision)) {
            char version[48];
            snprintf(version, sizeof(version), " (v%d.%d%d)", major, minor, build);
            prefix += version;
        }
    }
    if (!prefix.empty()) {
        prefix += "  ";
    }

    va_list args;
    va_start(args, fmt);
    std::string message = FormatArgs(fmt, args);
    va_end(args);
    CutMessage(message, kMaxMessageChars);

    // Prefix and message are literal text now: a '%' in either stays as it is.
    WriteText(prefix + message);
}

void CLogFile::WriteEntry(std::string_view message) {
    WriteEx(kPrefixAll, "%.*s", static_cast<int>(message.size()), message.data());
}

void CLogFile::WriteText(std::string_view text) {
    std::lock_guard<plat::CriticalSection> lock(m_cs);

    long size = -1;
    FILE* file = OpenForAppend(m_strPath, size);
    if (file == nullptr) {
        return;
    }
    if (size >= m_nMaxSize) {
        fclose(file);
        if (!DropOldPart()) {
            return;
        }
        file = fopen(m_strPath.c_str(), "ab");
        if (file == nullptr) {
            return;
        }
    }
    if (!text.empty()) {
        fwrite(text.data(), 1, text.size(), file);
    }
    fclose(file);
}

// Keeps the newest three quarters of the cap. The kept part starts at a byte
// position, so its first line may be cut. The copy goes to a private
// temporary file beside the log, which then replaces the log in one rename.
bool CLogFile::DropOldPart() {
    const long keepBytes = static_cast<long>(m_nMaxSize / 4) * 3;
    const int in = open(m_strPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        unlink(m_strPath.c_str());
        return false;
    }
    struct stat info {};
    if (fstat(in, &info) != 0 || lseek(in, -static_cast<off_t>(keepBytes), SEEK_END) < 0) {
        close(in);
        unlink(m_strPath.c_str());
        return false;
    }

    const size_t slash = m_strPath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : m_strPath.substr(0, slash);
    char stem[16];
    snprintf(stem, sizeof(stem), "%x", plat::GetTickCount());
    std::string pattern = folder + "/" + stem + "XXXXXX.tmp";
    const int out = mkostemps(pattern.data(), 4, O_CLOEXEC);
    if (out < 0) {
        close(in);
        unlink(m_strPath.c_str());
        return false;
    }

    bool copied = true;
    char block[kCopyBlockBytes];
    for (;;) {
        const ssize_t n = read(in, block, sizeof(block));
        if (n == 0) {
            break;
        }
        if (n < 0 || write(out, block, static_cast<size_t>(n)) != n) {
            copied = false;
            break;
        }
    }
    close(in);
    fchmod(out, info.st_mode & 07777);
    if (close(out) != 0) {
        copied = false;
    }
    // A copy that failed half-way keeps the old log; the entry is dropped.
    if (!copied || rename(pattern.c_str(), m_strPath.c_str()) != 0) {
        unlink(pattern.c_str());
        return false;
    }
    return true;
}
