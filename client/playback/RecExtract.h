#pragma once

#include "client/playback/PlayPosition.h"
#include "client/recording/RecFileFormat.h"
#include "client/recording/RecFileReader.h"
#include "client/recording/RecManagerServices.h"
#include "client/recording/Recording.h"
#include "client/video/BitmapInfoHeader.h"
#include "client/video/Rect.h"
#include "platform/file/File.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class CDecompress;
class CRecManager;
struct tagCameraFrame;

// The one reader of local recordings: one recording (bound mode) or all the
// recordings of the manager. It keeps one file open, plus the file after it so
// that sound can be read across the boundary. Every public data call holds the
// manager's lock; the ...NoLock and Read... workers expect it held.
// Every reader registers with the manager. A bound reader keeps its
// recording's id and finds the recording again under the lock on each call,
// so a recording the manager removed (clean-up, rescan) is never touched: the
// reader then answers as for an empty recording.
class CRecExtract : public IRecReader {
public:
    // bound: the recording to serve, or null for all the manager's recordings.
    // A bound recording the manager does not hold (an archive) belongs to the
    // reader's owner, who keeps it alive as long as the reader.
    explicit CRecExtract(CRecording* bound);
    CRecExtract(CRecording* bound, CRecManager& manager);
    ~CRecExtract() override;
    CRecExtract(const CRecExtract&) = delete;
    CRecExtract& operator=(const CRecExtract&) = delete;

    // --- Files ---
    bool OpenFile(CRecording* recording, CRecFile* file);
    void Close();
    void CloseIfOpen(CRecording* recording, CRecFile* file);
    // IRecReader
    void CloseIfOpen(uint64_t recordingId, uint64_t fileId) override;
    void Invalidate() override;

    // --- Header data ---
    const char* GetCameraName(int channel);
    int GetCameraCount();
    uint32_t GetCodecTag(CRecording* recording, CRecFile* file);
    // Of the position's file, opened when needed; 0 once the position is gone.
    uint32_t GetCodecTag(const CPlayPosition& pos);
    int GetVersion() const { return m_layout.version.version; }

    // --- Times and lists ---
    bool GetStartTime(plat::SYSTEMTIME& out);
    void GetRecordedPeriods(std::vector<plat::SYSTEMTIME>& out);
    void GetFileList(std::vector<tagRecFileInfo>& out);
    bool GetBlockTime(plat::SYSTEMTIME& out, int block, int offset);
    bool GetBlockTimeNoLock(plat::SYSTEMTIME& out, int block, int offset);
    bool GetPositionTime(plat::SYSTEMTIME& out, CRecording* recording, CRecFile* file, int block);
    // As above, the position found again by id before anything is followed.
    bool GetPositionTime(plat::SYSTEMTIME& out, const CPlayPosition& pos);
    bool ReadPositionTime(plat::SYSTEMTIME& out, CRecording* recording, CRecFile* file, int block);
    bool IsSameFrame(int channel, CPlayPosition a, CPlayPosition b);

    // --- Positions ---
    bool FindPosition(plat::SYSTEMTIME t, CPlayPosition& out);
    // The block that holds t, or when t falls in a gap between recordings
    // (or before them) the first block recorded after it; false when nothing
    // was recorded from t on.
    bool FindPositionFrom(plat::SYSTEMTIME t, CPlayPosition& out);
    bool MovePosition(CPlayPosition& pos, int blocks, int seconds);
    bool NextFilePosition(CPlayPosition& pos);
    bool PrevFilePosition(CPlayPosition& pos);
    bool GetNextRecordingPosition(CPlayPosition& out, CRecording* recording);
    bool GetPrevRecordingPosition(CPlayPosition& out, CRecording* recording);

    // Entry n of the open file, widened; false when it cannot be read.
    bool ReadRecordEntry(uint32_t n, tagRECTABLEENTRY540& out);
    // The entry of the block at pos and the channel's motion rectangles there
    // (unmerged), its file opened when needed: all a scan for motion reads of
    // a block. False when the position or its entry cannot be read.
    bool GetPositionMotion(int channel, CPlayPosition pos, tagRECTABLEENTRY540& entry, std::vector<CRect>& rects);
    // The entry alone: the block's time and where each channel's frame lies.
    bool GetPositionEntry(CPlayPosition pos, tagRECTABLEENTRY540& entry);

    // --- Pictures, motion and sound ---
    // Without a format out-argument: a decoded picture (40-byte header, little
    // endian, then the pixels); with one: the compressed data, the format block
    // going to *format. Empty when there is nothing.
    std::vector<uint8_t> GetFrame(int channel, CPlayPosition& pos, bool stepToKey,
                                  std::vector<uint8_t>* format = nullptr);
    void GetCompressedFrame(int channel, CPlayPosition pos, tagCameraFrame& frame);
    // u32 count and the rectangles; 0 when the block has none for the channel.
    uint32_t GetMotionData(int channel, CPlayPosition pos, std::vector<uint8_t>& out);
    void GetMotionRects(int channel, CPlayPosition pos, std::vector<CRect>& rects, int merge);
    bool HasSound(int channel);
    bool GetSoundAt(int channel, int block, uint8_t* buffer, uint32_t& length, plat::SYSTEMTIME& time);
    bool GetSoundRange(int channel, CPlayPosition pos, uint8_t* buffer, uint32_t& length, plat::SYSTEMTIME t);
    // When the channel's sound in the position's file begins, and how many
    // milliseconds of it there are; false when the file has none. Sound asked
    // for before that time is not there (a gap), never the file's first bytes.
    bool GetSoundSpan(int channel, CPlayPosition pos, plat::SYSTEMTIME& first, uint64_t& lengthMs);
    // Of the open file; the player, the manager and the wave-out thread ask.
    uint32_t GetSampleRate();
    uint32_t GetBitsPerSample();
    uint32_t GetBytesPerSecond();

    // Set when a data call had to open another file; the player clears it.
    // Read and cleared from other threads than the one that sets it.
    std::atomic<bool> m_bFileSwitched{false};
    // Set whenever another file was opened, by whichever call opened it (a
    // question about names or sound opens the first file too); the player
    // clears it when it gives the camera windows that file's names.
    std::atomic<bool> m_bNamesChanged{false};

private:
    struct OpenedFile {
        plat::File file;
        std::unique_ptr<CRecFileSource> source;
        RecFileLayout layout;
        std::array<std::vector<tagSOUNDTABLEENTRY540>, kRecMaxChannels> sound;
        std::array<uint64_t, kRecMaxChannels> soundBytes{};
        // Below 501: the ".kxs" companion, channel 0's whole stream.
        plat::File companion;
    };
    struct FrameData {
        std::vector<uint8_t> format; // as stored (or the default format)
        BITMAPINFOHEADER header{};
        std::vector<uint8_t> data;
        uint32_t flags = 0;
        uint64_t dataAt = 0; // where the data is in the file
        uint32_t dataSize = 0;
    };

    bool OpenInto(OpenedFile& f, CRecFile* file);
    bool IsBound() const { return m_nBoundId != 0; }
    // The bound recording found again (null once it is gone); null in
    // all-recordings mode too: ask IsBound first.
    CRecording* Bound() const;
    // As CPlayPosition's, past files without blocks.
    void SetToFirst(CPlayPosition& pos);
    void SetToLast(CPlayPosition& pos);
    bool ValidPosition(const CPlayPosition& pos) const;
    CRecording* FirstRecording() const;
    // Files of the store (or of the bound recording): bounds every walk.
    size_t StepLimit() const;
    bool EnsureOpen(CPlayPosition& pos, tagRECTABLEENTRY540& entry);
    // entry: the one at pos on the way in, the key picture's on success.
    bool FindKeyFrame(int channel, CPlayPosition& pos, tagRECTABLEENTRY540& entry);
    // Steps at over a record's kind and channel (the channel only below 510);
    // false when they name another record or cannot be read.
    bool SkipRecordPrefix(uint8_t kind, int channel, uint64_t& at);
    // readData false: the data is left unread; dataAt and dataSize say where it is.
    bool SeekToFrame(int channel, const tagRECTABLEENTRY540& entry, FrameData& out, bool formatMustFit,
                     bool readData = true);
    bool ReadMotion(int channel, const tagRECTABLEENTRY540& entry, std::vector<uint8_t>& out);
    std::vector<uint8_t> DecodeFrame(int channel, FrameData& frame);
    bool CopySound(int channel, uint64_t timeMs, uint8_t* buffer, uint32_t& length, bool needNextEntries);
    uint32_t ReadSoundStream(OpenedFile& f, int channel, uint64_t position, uint8_t* buffer, uint32_t length);
    uint32_t ReadCompanionSound(uint64_t position, uint8_t* buffer, uint32_t length);
    uint32_t BytesPerSecondNoLock() const;
    void LogFileError(int place, const std::string& path, long osError) const;
    bool OpenFileNoLock(CRecording* recording, CRecFile* file);
    bool OpenFirstIfNone(bool managedOnly);

    CRecManager& m_manager;
    CRecording* m_pBound = nullptr; // followed only when not managed
    uint64_t m_nBoundId = 0;
    bool m_bBoundManaged = false;
    std::array<std::unique_ptr<CDecompress>, kRecMaxChannels> m_decoders;
    std::array<CPlayPosition, kRecMaxChannels> m_lastFrame;
    uint32_t m_nCodecTag = 0;
    CRecording* m_pOpenRecording = nullptr;
    CRecFile* m_pOpenFile = nullptr;
    CRecFile* m_pNextFile = nullptr;
    OpenedFile m_open;
    OpenedFile m_next;
    bool m_bNextOpen = false;
    RecFileLayout& m_layout = m_open.layout;
    std::array<std::array<char, kRecCameraNameBytes>, kRecMaxChannels> m_names{};
    std::optional<tagRECTABLEENTRY540> m_nextFirstEntry;
    std::array<uint64_t, kRecMaxChannels> m_nextLeadIn{};
};
