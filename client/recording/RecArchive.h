#pragma once

#include "client/recording/RecBufferedSink.h"
#include "client/recording/RecFileFormat.h"
#include "client/recording/RecWriter.h"
#include "client/video/BitmapInfoHeader.h"
#include "platform/file/File.h"
#include "platform/time/SystemTime.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class CCompress;
struct tagCameraFrame;

// What an archive takes over from the recording it is cut from.
struct RecArchiveSourceInfo {
    int cameraCount = 0; // header count of the source (not the number of outputs)
    std::array<std::string, kRecMaxChannels> cameraNames;
    uint32_t sampleRate = 0; // of the sound copied into the archive
    uint32_t bitsPerSample = 0;
};

// Writes an archive (".kxa"): the selected channels of a recording, renumbered
// from output 0, in the version 640 layout, optionally in parts of N size
// units, through the one writer of recording files. Nothing but the parts is
// ever created on disk.
//
// Every part that reaches at least one block is completed; a part that ends
// empty after a split is removed again. On failure the owner calls
// DeleteParts, which closes the files first. Used by one thread only.
//
// Records are buffered: a file error may surface on a later call than the
// one whose record failed, but always before its part is closed, and from
// then on every call fails.
class CRecArchive {
public:
    // One size unit of a split: 1000 MiB. Tests pass a smaller one.
    static constexpr uint64_t kPartUnitBytes = 1000ull * 1024 * 1024;

    CRecArchive(std::string path, const std::array<bool, kRecMaxChannels>& selection, uint32_t codec,
                int32_t quality = 6500, uint64_t partUnitBytes = kPartUnitBytes);
    ~CRecArchive();
    CRecArchive(const CRecArchive&) = delete;
    CRecArchive& operator=(const CRecArchive&) = delete;

    // Creates the current part and its table file; false when either cannot
    // be made (the cause in LastError()).
    bool Open(const RecArchiveSourceInfo& source);
    // Encodes channel c's raw picture into its compressed fields. Always true;
    // a picture that cannot be encoded is dropped (flags cleared).
    bool AddBlock(std::span<tagCameraFrame, kRecMaxChannels> frames, int channel);
    // Writes the block's records and its entry; false on a file error.
    bool WriteBlock(std::span<tagCameraFrame, kRecMaxChannels> frames, const plat::SYSTEMTIME& time);
    // Sound of output channel `output`; false on a file error.
    bool AddSound(int output, std::span<const uint8_t> bytes, const plat::SYSTEMTIME& time);
    // Silence of output channel `output` (bytes: the piece, all of one
    // value). Its record is written once per part and channel, then reused:
    // later pieces are sound-table entries pointing at it, which both readers
    // read like any other, so a gap of hours costs table entries, not disk.
    bool AddSilence(int output, std::span<const uint8_t> bytes, const plat::SYSTEMTIME& time);
    // Closes the part and opens the next one once the part holds units x the
    // size unit (to the nearest 512 KiB of a 1000 MiB unit). False when the
    // part could not be completed or the next one not opened.
    bool CheckSplit(uint32_t units);
    // Completes and closes the current part; false on a file error.
    bool Close();
    // Closes whatever is open without completing it and deletes every part.
    void DeleteParts() noexcept;

    bool IsNewPart() const { return m_bNewPart; }
    bool IsOpen() const { return m_file.IsOpen(); }
    int GetPartNumber() const { return m_nPart; }
    const std::string& GetPartPath() const { return m_strPartPath; }
    // Paths of the parts on disk, first part first.
    const std::vector<std::string>& GetPartPaths() const { return m_parts; }
    // The file error that made the last call fail.
    const plat::FileException& LastError() const { return m_lastError; }

    // "%s_part%.2d.%s" of the path split at its last '.'.
    static std::string MakePartPath(const std::string& path, int part);

private:
    CCompress* EncoderFor(const BITMAPINFOHEADER& header, bool& created);
    // Completes the part (when it holds a block) and closes it; throws on a
    // file error, leaving the file for DeleteParts.
    void Complete();
    uint32_t Blocks() const { return m_pWriter ? static_cast<uint32_t>(m_pWriter->BlockCount()) : 0; }
    bool Fail(const plat::FileException& e);

    std::string m_strPath;
    std::array<bool, kRecMaxChannels> m_selection;
    uint32_t m_nCodec;
    int32_t m_nQuality;
    uint64_t m_nPartUnitBytes;

    RecArchiveSourceInfo m_source;
    std::string m_strPartPath;
    int m_nPart = 1;
    plat::File m_file;
    std::unique_ptr<CRecBufferedFileSink> m_pSink;
    std::unique_ptr<CRecWriter> m_pWriter; // of the current part
    tagRECTABLEENTRY540 m_lastEntry;
    struct SilenceRecord {
        uint64_t offset = 0;
        uint32_t length = 0; // 0: none written in this part yet
        uint8_t value = 0;
    };
    std::array<SilenceRecord, kRecMaxChannels> m_silence{};
    bool m_bNewPart = false;
    std::array<std::unique_ptr<CCompress>, 3> m_encoders;
    std::vector<std::string> m_parts;
    plat::FileException m_lastError;
};
