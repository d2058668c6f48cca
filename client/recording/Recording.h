#pragma once

#include "client/recording/RecFile.h"
#include "client/recording/RecIndex.h"
#include "platform/time/SystemTime.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CRecording;

// Path and period of one recording file, as readers list them.
struct tagRecFileInfo {
    std::string path;
    plat::SYSTEMTIME start{};
    plat::SYSTEMTIME end{};
};

// What a recording tells its owner (the recording manager) when it drops a
// file. Recordings and files are named by id: a posted notice never reaches a
// deleted object.
class IRecordingOwner {
public:
    virtual ~IRecordingOwner() = default;
    // Readers close whatever they hold of the file (fileId 0: of the recording).
    virtual void NotifyRemoved(uint64_t recordingId, uint64_t fileId) = 0;
    // Posts the changed and removed notices to the manager thread.
    virtual void PostRemovedNotices(uint64_t recordingId, uint64_t fileId) = 0;
};

// One recording folder: its files sorted by start, its period and sizes, and
// the "idx" index that lists them.
class CRecording {
public:
    explicit CRecording(std::string folder = {});
    virtual ~CRecording() = default;
    CRecording(const CRecording&) = delete;
    CRecording& operator=(const CRecording&) = delete;

    // True when the index was read whole. Stored paths are not trusted: each
    // entry is rebuilt as folder + its base name, must name a recording file and
    // must exist; other entries are left out. Entries are taken from spares,
    // when given, before new ones are made.
    bool ReadIndex(std::vector<std::unique_ptr<CRecFile>>* spares = nullptr);
    // Writes the index with the complete byte set last; false when it failed.
    // A folder with a file still being written gets an index left incomplete,
    // so that a crash makes the next start rebuild it from the files.
    bool WriteIndex(bool complete = true);
    // ScanFiles, then WriteIndex.
    void Rebuild();
    // Adds every closed recording file of the folder; deletes only files that
    // opened and read as unclosed or short.
    void ScanFiles();
    // Inserts after the files with an equal or earlier start; then Recompute.
    CRecFile* AddFile(std::unique_ptr<CRecFile> file);
    void Recompute();

    bool HasContent() const { return !m_files.empty() && m_pStart && m_pEnd; }
    bool ContainsFile(const CRecFile* file) const;
    CRecFile* FindFileById(uint64_t fileId) const;
    // Removes the recording files, their companions and the index, then the
    // folder when nothing else is left in it.
    void DeleteFolder();
    // Circular clean-up: drops the first file (only while there is more than
    // one). stillWriting: a file of this recording is open for writing.
    uint32_t DeleteOldestFile(bool stillWriting = false);

    // The file covering t, else the first file starting after t, else null.
    CRecFile* FindFileAt(const plat::SYSTEMTIME& t) const;
    // True when t lies within the recording; a time in the same whole second
    // as its start or end counts as on it and is moved there.
    bool SnapToRecording(plat::SYSTEMTIME& t) const;
    CRecFile* GetNextFile(const CRecFile* file) const;
    CRecFile* GetPrevFile(const CRecFile* file) const;
    int GetFileCount() const { return static_cast<int>(m_files.size()); }
    CRecFile* GetFile(int index) const;
    bool GetFileInfo(int index, tagRecFileInfo& out) const;

    uint64_t GetId() const { return m_nId; }
    void SetOwner(IRecordingOwner* owner) { m_pOwner = owner; }
    std::string IndexPath() const;

    std::string m_strFolder;
    std::vector<std::unique_ptr<CRecFile>> m_files;
    std::optional<plat::SYSTEMTIME> m_pStart;
    std::optional<plat::SYSTEMTIME> m_pEnd;
    uint32_t m_nVideoSize = 0;
    uint32_t m_nSoundSize = 0;
    uint32_t m_nBlocks = 0;

private:
    int IndexOf(const CRecFile* file) const;

    uint64_t m_nId;
    IRecordingOwner* m_pOwner = nullptr;
};
