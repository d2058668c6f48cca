#pragma once

#include "client/recording/RecFileFormat.h"
#include "client/recording/RecManagerServices.h"
#include "client/recording/RecWriter.h"
#include "client/recording/RecorderServices.h"
#include "client/recording/SoundBlock.h"
#include "platform/file/File.h"
#include "platform/file/FileException.h"

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

class CRecManager;
class CRecording;

// Writes the live pictures of the camera windows and the captured sound into
// recording files: one folder per recording, files rotated by size, a new
// folder at midnight and on a drive change. Runs on the recording manager's
// thread under its lock; only AddSoundBlock and IsRecording come from others.
class CRecorder : public IRecorder {
public:
    struct Services {
        IRecCameraSource* cameras = nullptr;
        IRecSoundCapture* sound = nullptr;
        IRecorderStatus* status = nullptr;
        std::function<void(plat::UINT, plat::WPARAM, plat::LPARAM)> postToApp;
    };

    CRecorder(CRecManager& manager, Services services, RecorderSettings settings = {});
    ~CRecorder() override;
    CRecorder(const CRecorder&) = delete;
    CRecorder& operator=(const CRecorder&) = delete;

    // New settings (the recording wizard's); any thread. A recording keeps
    // the compressor, quality and sound it started with: they take effect at
    // the next start.
    void SetSettings(const RecorderSettings& settings);
    // The running recording takes captured sound.
    bool IsRecordingSound() const override { return m_bRecording.load() && m_bSoundOn.load(); }

    // IRecorder
    bool IsRecording() const override { return m_bRecording.load(); }
    uint64_t GetCurrentRecordingId() const override;
    std::string GetCurrentFolder() const override;
    void StartRecording(plat::WPARAM value, plat::LPARAM cookie) override {
        StartRecording(value, cookie, true);
    }
    void StopRecording(bool silent, plat::LPARAM cookie) override;
    void OnFrame(int channel, bool force) override;
    void ReleaseEncoders() override;

    void StartRecording(plat::WPARAM value, plat::LPARAM cookie, bool notify);
    // From the capture thread: queues a copy of the bytes while recording runs.
    // A block that arrives while idle belongs to no recording and is dropped.
    void AddSoundBlock(uint32_t channel, const uint8_t* bytes, int32_t length,
                       const plat::SYSTEMTIME* time) override;

    // Sound waiting for a block close; without pictures nothing is written,
    // so the oldest goes beyond this many blocks (two minutes of capture).
    static constexpr size_t kMaxQueuedSound = 120;

    const std::string& GetFilePath() const { return m_strFilePath; }
    int GetFileNumber() const { return m_nFileNumber; }

private:
    bool IsAnyCameraConnected() const;
    bool CreateRecordingFolder();
    bool OpenNextFile();
    void WriteHeader();
    // The closed blocks of the current file.
    std::deque<tagRECTABLEENTRY540>& Blocks() { return m_writer->Entries(); }
    // True when the file was rotated or the recording restarted.
    bool CheckFileSize();
    void FillRepeatedFrames();
    void RecordFrame(int channel);
    void FlushSound();
    // False when the file could not be completed (it is then deleted).
    bool CloseFile();
    // The time of a block begun by a picture of the given time.
    plat::SYSTEMTIME BlockTime(const plat::SYSTEMTIME& frameTime, const plat::SYSTEMTIME& now);
    void Restart();
    // A write failed or the next file could not be made: the file is
    // completed up to its last whole block, and the recorder goes idle
    // (posting the write-error stop with the OS error when it was recording).
    void Fail(long osError);
    // Reads the just-closed file back: lists it, or deletes it when it holds
    // nothing to keep.
    void ListClosedFile();
    // Rate and width of the sound from the "Audio Compression" setting.
    void SetSoundFormat();
    void LogWriteFailure(const plat::FileException& e);
    // Runs one write of the writer; on a failure the recording is given up
    // (Fail) and false comes back.
    template <class F> bool Try(F&& write);
    // The caller holds the manager's lock.
    CRecording* FindCurrentRecording() const;
    void MarkIndexIncomplete();
    void Post(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam);
    int CameraCount() const;

    CRecManager& m_manager;
    Services m_services;
    RecorderSettings m_settings;
    // Settings waiting for the next start; m_settingsLock guards them only.
    std::mutex m_settingsLock;
    std::optional<RecorderSettings> m_pendingSettings;
    std::atomic<bool> m_bSoundOn{false};

    std::string m_strFolderPath;
    std::string m_strFilePath;
    char m_cDrive = 0;
    plat::File m_file;
    // Records and tables of the open file; null while none is open.
    std::unique_ptr<CRecFileSink> m_sink;
    std::unique_ptr<CRecWriter> m_writer;
    std::optional<tagRECTABLEENTRY540> m_openEntry;
    std::mutex m_soundLock;
    std::deque<std::unique_ptr<CSoundBlock>> m_soundQueue;
    plat::SYSTEMTIME m_recordingStart{};
    plat::SYSTEMTIME m_lastBlockTime{}; // of the last block begun in this recording
    std::atomic<bool> m_bRecording{false};
    int m_nFileNumber = 0;
    long m_lastWriteError = 0;
    std::array<bool, kRecMaxChannels> m_newEncoder{};
};
