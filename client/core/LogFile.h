#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/log/LogSink.h"
#include "platform/sync/CriticalSection.h"

// A diagnostic text log. Each write opens the file, appends and closes it
// again, so the file is always complete on disk and may be read or deleted
// while the program runs. When the file has reached its cap, the oldest part
// is dropped so that the newest three quarters of the cap remain.
class CLogFile : public plat::LogSink {
public:
    // Prefix bits of WriteEx.
    static constexpr uint32_t kPrefixTime = 1;    // local date and time, "%x %X"
    static constexpr uint32_t kPrefixTitle = 2;   // one blank and the product title
    static constexpr uint32_t kPrefixVersion = 4; // " (v%d.%d%d)" of the program file
    static constexpr uint32_t kPrefixAll = 0xFF;  // what every caller passes

    // Longest message WriteEx formats; longer ones are cut.
    static constexpr size_t kMaxMessageChars = 511;

    // Chooses the path: the log folder first, the application-data folder
    // when the log folder cannot take the file. An empty file is removed.
    CLogFile(const char* fileName, int32_t maxSizeBytes);
    ~CLogFile() = default;

    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // printf-style append of the formatted text, no prefix.
    void Write(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    // Builds the prefix from the flag bits, formats the message (at most 511
    // characters) and appends both as one entry; entries of two threads never
    // interleave.
    void WriteEx(uint32_t flags, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

    // Appends a text as it is (no formatting), with the same rotation rules.
    void WriteText(std::string_view text) override;
    // WriteEx with every prefix bit and the message as it is.
    void WriteEntry(std::string_view message) override;

    const std::string& GetPath() const { return m_strPath; }
    int32_t GetMaxSize() const { return m_nMaxSize; }

private:
    bool DropOldPart();

    std::string m_strPath;
    plat::CriticalSection m_cs;
    int32_t m_nMaxSize;
};

// The program's diagnostic log, "KXExceptions.log", capped at 5 MB.
extern CLogFile g_ExceptionsLog;
// The data-transfer trace log, "KXDataTransfer.log"; nothing writes to it.
extern CLogFile g_DataTransferLog;
