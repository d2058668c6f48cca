/*
 * Names a block in the recording store by pointers plus ids, and checks that the name still holds.
 * Setting a position copies the ids while the objects exist; validating looks the ids up again and
 * compares the results with the stored pointers. The overloads without a manager use the global
 * one.
 */
#include "client/playback/PlayPosition.h"

#include "client/recording/RecManager.h"
#include "client/recording/Recording.h"

void CPlayPosition::Set(CRecording* recording, CRecFile* file, int block) {
    m_pRecording = recording;
    m_pFile = file;
    m_nBlock = block;
    m_nRecordingId = recording ? recording->GetId() : 0;
    m_nFileId = file ? file->GetId() : 0;
}

bool CPlayPosition::operator==(const CPlayPosition& other) const {
    return m_pRecording == other.m_pRecording && m_pFile == other.m_pFile && m_nBlock == other.m_nBlock &&
           m_nRecordingId == other.m_nRecordingId && m_nFileId == other.m_nFileId;
}

bool CPlayPosition::IsValid(const CRecording* bound) const {
    return IsValid(bound, GetRecManager());
}

bool CPlayPosition::IsValid(const CRecording* bound, const CRecManager& manager) const {
    if (!m_pRecording || !m_pFile) {
        return false;
    }
    const CRecording* recording = nullptr;
    if (bound) {
        // The bound recording is alive (its reader owns it): its id decides.
        if (bound != m_pRecording || bound->GetId() != m_nRecordingId) {
            return false;
        }
        recording = bound;
    } else {
        recording = manager.FindRecordingById(m_nRecordingId);
        // m_pRecording is only compared here, not followed. It is known to be non-null, so a
        // lookup that finds nothing fails this test too.
        if (recording != m_pRecording) {
            return false;
        }
    }
    const CRecFile* file = recording->FindFileById(m_nFileId);
    if (file != m_pFile || !file) {
        return false;
    }
    // The sign is checked before the cast, since -1 would turn into a huge unsigned number.
    return m_nBlock >= 0 && static_cast<uint32_t>(m_nBlock) < file->m_nBlocks;
}

void CPlayPosition::SetToFirst(CRecording* bound) {
    SetToFirst(bound, GetRecManager());
}

void CPlayPosition::SetToFirst(CRecording* bound, const CRecManager& manager) {
    CRecording* recording = bound ? bound : manager.GetNextRecording(nullptr);
    // Only this one recording is tried: if it yields no file, the position is reset.
    CRecFile* file = recording ? recording->GetNextFile(nullptr) : nullptr;
    if (!file) {
        Reset();
        return;
    }
    Set(recording, file, 0);
}

void CPlayPosition::SetToLast(CRecording* bound) {
    SetToLast(bound, GetRecManager());
}

void CPlayPosition::SetToLast(CRecording* bound, const CRecManager& manager) {
    CRecording* recording = bound ? bound : manager.GetPrevRecording(nullptr);
    CRecFile* file = recording ? recording->GetPrevFile(nullptr) : nullptr;
    if (!file) {
        Reset();
        return;
    }
    // A file without blocks gives -1, which IsValid rejects.
    Set(recording, file, static_cast<int>(file->m_nBlocks) - 1);
}
