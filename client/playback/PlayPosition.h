#pragma once

#include <cstdint>

class CRecording;
class CRecFile;
class CRecManager;

// One block of the local recording store: a recording, one of its files and
// a block of that file (-1: none). A plain value; the pointers are borrowed and
// are only followed after IsValid has found them again by id, so a recording
// freed and another made at the same address never revalidates a position.
// Callers hold the recording manager's lock.
class CPlayPosition {
public:
    CPlayPosition() = default;

    void Reset() { *this = CPlayPosition(); }
    void Set(CRecording* recording, CRecFile* file, int block);

    bool operator==(const CPlayPosition& other) const;
    bool operator!=(const CPlayPosition& other) const { return !(*this == other); }

    // bound: the recording a reader is restricted to, or null for all the
    // recordings of the manager.
    bool IsValid(const CRecording* bound) const;
    bool IsValid(const CRecording* bound, const CRecManager& manager) const;
    void SetToFirst(CRecording* bound);
    void SetToFirst(CRecording* bound, const CRecManager& manager);
    void SetToLast(CRecording* bound);
    void SetToLast(CRecording* bound, const CRecManager& manager);

    CRecording* GetRecording() const { return m_pRecording; }
    CRecFile* GetFile() const { return m_pFile; }
    int GetBlock() const { return m_nBlock; }
    // What the position names, for notices and lookups that outlive the objects.
    uint64_t GetRecordingId() const { return m_nRecordingId; }
    uint64_t GetFileId() const { return m_nFileId; }

private:
    CRecording* m_pRecording = nullptr;
    CRecFile* m_pFile = nullptr;
    int m_nBlock = -1;
    uint64_t m_nRecordingId = 0;
    uint64_t m_nFileId = 0;
};
