/*
 * Turns camera pictures and queued sound into numbered recording files, block by block. OnFrame
 * takes a picture; if its camera already has one in the open block, CheckFileSize closes that
 * block, then may rotate the file, restart the recording or flush sound. RecordFrame encodes and
 * appends the picture. A stop or rotation runs CloseFile, which writes the last block, waiting
 * sound and tables, then ListClosedFile, which lists or deletes the file. A failed write of a
 * record or block goes through Try to Fail, which recovers the file and leaves the recorder idle.
 * The capture thread shares just the sound queue and atomic flags.
 */
#include "client/recording/Recorder.h"

#include "client/core/LogFile.h"
#include "client/core/TextUtils.h"
#include "client/recording/RecBytes.h"
#include "client/recording/RecFile.h"
#include "client/recording/RecIndex.h"
#include "client/recording/RecManager.h"
#include "client/recording/RecRecovery.h"
#include "client/recording/Recording.h"
#include "client/video/BmpLock.h"
#include "client/video/Compress.h"
#include "platform/file/FileSystem.h"
#include "platform/file/Path.h"
#include "platform/file/TempFile.h"

#include <algorithm>
#include <utility>
#include <cerrno>
#include <cstdio>
#include <mutex>

namespace {

constexpr int32_t kKeyFrameInterval = 10;
constexpr size_t kSoundBatchBlocks = 10;
constexpr uint32_t kCompressorMjpg = MakeFourCC('m', 'j', 'p', 'g');

// The configured four-character code as the encoder takes it.
uint32_t CompressorTag(const std::string& id) {
    // The tag needs exactly four characters. An id of another length, the empty one included,
    // gives the encoder 0.
    if (id.size() != 4) {
        return 0;
    }
    return MakeFourCC(id[0], id[1], id[2], id[3]);
}

// Offset 0 means no picture: the file begins with its header, so no record can start there.
bool EntryHasPicture(const tagRECTABLEENTRY540& e) {
    return std::any_of(e.frameOffset.begin(), e.frameOffset.end(), [](uint64_t o) { return o != 0; });
}

} // namespace

CRecorder::CRecorder(CRecManager& manager, Services services, RecorderSettings settings)
    : m_manager(manager), m_services(std::move(services)), m_settings(std::move(settings)),
      m_bSoundOn(m_settings.sound) {}

// Closes the file without completing it. The tables exist just in the writer's memory, so
// StopRecording has to run first for them to reach the file.
CRecorder::~CRecorder() {
    m_file.Abort();
}

void CRecorder::Post(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    if (m_services.postToApp) {
        m_services.postToApp(message, wParam, lParam);
    }
}

// The count is clamped because it indexes arrays of kRecMaxChannels. It is 0 without a camera
// source, which is why the loops over it use m_services.cameras without a null test.
int CRecorder::CameraCount() const {
    const IRecCameraSource* cams = m_services.cameras;
    if (!cams || !cams->HasView()) {
        return 0;
    }
    return std::clamp(cams->GetCameraCount(), 0, kRecMaxChannels);
}

// Searches the manager's list by folder path on each call instead of keeping a pointer. Null while
// the folder is not in the list, as for a new recording whose first file is still open.
CRecording* CRecorder::FindCurrentRecording() const {
    if (m_strFolderPath.empty()) {
        return nullptr;
    }
    // A rescan replaces the recording objects: the folder names ours.
    for (CRecording* r : m_manager.GetRecordingsNoLock()) {
        if (r->m_strFolder == m_strFolderPath) {
            return r;
        }
    }
    return nullptr;
}

// 0 stands for no recording, and also for a running one that the manager's list does not hold yet.
uint64_t CRecorder::GetCurrentRecordingId() const {
    const CRecording* r = IsRecording() ? FindCurrentRecording() : nullptr;
    return r ? r->GetId() : 0;
}

std::string CRecorder::GetCurrentFolder() const {
    return IsRecording() ? m_strFolderPath : std::string();
}

// A window of camera kind 2 does not count, so a view with no other kind cannot start a recording.
bool CRecorder::IsAnyCameraConnected() const {
    const IRecCameraSource* cams = m_services.cameras;
    const int count = CameraCount();
    for (int i = 0; i < count; ++i) {
        if (cams->HasWindow(i) && cams->GetCameraKind(i) != 2) {
            return true;
        }
    }
    return false;
}

// Parks the settings without touching m_settings, which the recording code reads without this
// lock. A second call before the next start replaces the first.
void CRecorder::SetSettings(const RecorderSettings& settings) {
    std::lock_guard guard(m_settingsLock);
    m_pendingSettings = settings;
}

// With notify, the result goes out as WTM_RECSTARTED with 1 or 0. Without it, success is silent
// and failure is posted as WTM_RECSTOPPED with 2. A start with no usable camera posts
// WTM_RECSTOPPED with 3 either way, and a start while recording does nothing.
void CRecorder::StartRecording(plat::WPARAM, plat::LPARAM cookie, bool notify) {
    if (IsRecording()) {
        return;
    }
    {
        std::lock_guard guard(m_settingsLock);
        // The exchange empties the pending slot as it takes the value, so later starts keep these
        // settings until new ones are set.
        if (m_pendingSettings) {
            m_settings = *std::exchange(m_pendingSettings, std::nullopt);
        }
    }
    m_bSoundOn = m_settings.sound;
    if (!IsAnyCameraConnected()) {
        Post(WTM_RECSTOPPED, 3, cookie);
        return;
    }
    if (m_services.status) {
        m_services.status->SetRecordingState(false);
    }
    {
        // Sound queued before this start (just after the last stop) is not ours.
        std::lock_guard guard(m_soundLock);
        m_soundQueue.clear();
    }
    const bool ok = CreateRecordingFolder();
    if (ok) {
        if (m_services.status) {
            const std::vector<CRecording*> recordings = m_manager.GetRecordingsNoLock();
            const bool oldest = !recordings.empty() && recordings.front()->m_pStart;
            m_services.status->SetRecordingStart(oldest ? *recordings.front()->m_pStart : m_recordingStart);
        }
        // Set after the first file is open and holds its first pictures. Until then AddSoundBlock
        // drops sound, and a write error inside CreateRecordingFolder finds the flag false, so
        // Fail posts no notice and the start reports the failure itself.
        m_bRecording = true;
        // A capture that is already running is left as it is. The camera source is not null here,
        // since IsAnyCameraConnected has found a window through it.
        if (m_settings.sound && m_services.sound && !m_services.sound->IsCapturing()) {
            m_services.sound->StartCapture(m_services.cameras->GetSoundInputDevice());
        }
    }
    if (notify) {
        Post(WTM_RECSTARTED, ok ? 1 : 0, cookie);
    } else if (!ok) {
        Post(WTM_RECSTOPPED, 2, cookie);
    }
}

// Picks the drive anew for each recording, so a restart after a drive fills up can land on another
// one. False when no drive has a root, the folder cannot be made or the first file does not open.
bool CRecorder::CreateRecordingFolder() {
    plat::SYSTEMTIME now = plat::GetLocalTime();
    const char letter = m_manager.ChooseDrive();
    IRecDrives* drives = m_manager.GetDrives();
    if (letter == 0 || !drives || drives->Root(letter).empty()) {
        return false;
    }
    m_manager.UpdateDriveStatus(letter);
    if (m_services.status) {
        m_services.status->SetFileSizeMiB(0);
    }
    // Six 16-bit fields print at most five digits each, so 30 characters and the terminator fit in
    // 32.
    char name[32];
    std::snprintf(name, sizeof name, "%04u%02u%02u%02u%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    m_cDrive = letter;
    m_strFolderPath = plat::PathJoin(drives->Root(letter) + m_manager.GetRootFolderName(), name);
    if (!plat::CreateDirectories(m_strFolderPath)) {
        return false;
    }
    // OpenNextFile increments before it uses the number, so the first name tried is 00000001.kxr.
    m_nFileNumber = 0;
    m_recordingStart = plat::GetLocalTime();
    // Gives BlockTime a lower bound for the first block of the recording.
    m_lastBlockTime = m_recordingStart;
    return OpenNextFile();
}

void CRecorder::MarkIndexIncomplete() {
    // Until this file is complete and listed, the index does not describe the
    // folder: a crash now makes the next start rebuild it from the files.
    // Rewritten as a whole, so a link named "idx" is replaced, not followed.
    const std::string path = plat::PathJoin(m_strFolderPath, kRecIndexName);
    // Nothing is written when the index is missing, as in a new folder, when it is a link, too
    // short to hold the flag, or already marked incomplete.
    std::vector<uint8_t> bytes;
    if (plat::IsSymlink(path) ||
        !plat::ReadFileBytes(path, plat::File::modeRead | plat::File::shareDenyWrite | plat::File::modeRegularOnly,
                             uint64_t{1} << 30,
                             bytes) ||
        bytes.size() <= kRecIndexCompleteOffset || bytes[kRecIndexCompleteOffset] == 0) {
        return;
    }
    bytes[kRecIndexCompleteOffset] = 0;
    plat::AtomicWriteFile(path, std::span<const uint8_t>(bytes), 0644);
}

// Used for the first file of a recording and for each rotation. True means the file is open with
// its header written; a false return can also follow a Fail raised while the first pictures were
// written.
bool CRecorder::OpenNextFile() {
    // The writer holds a reference to the sink, so it goes first.
    m_writer.reset();
    m_sink.reset();
    m_openEntry.reset();
    ReleaseEncoders();
    MarkIndexIncomplete();
    // A folder of the same second (a clock set back, the repeated hour) holds
    // another recording's files: never truncate one, take the next free name.
    constexpr int kMaxFileNumber = 99999999;
    for (;;) {
        // 99999999 is the last number that fits the eight digits of the name. If 00000001.kxr
        // exists, the loop goes on to 00000002.kxr; an error other than EEXIST ends it.
        if (m_nFileNumber >= kMaxFileNumber) {
            return false;
        }
        ++m_nFileNumber;
        char name[32];
        std::snprintf(name, sizeof name, "%08d.kxr", m_nFileNumber);
        m_strFilePath = plat::PathJoin(m_strFolderPath, name);
        plat::FileException error;
        if (m_file.Open(m_strFilePath,
                        plat::File::modeCreate | plat::File::modeCreateNew | plat::File::modeWrite |
                            plat::File::shareExclusive | plat::File::modeRegularOnly,
                        &error)) {
            break;
        }
        if (error.m_lOsError != EEXIST) {
            m_strFilePath.clear(); // nothing of ours to remove
            return false;
        }
    }
    m_sink = std::make_unique<CRecFileSink>(m_file);
    m_writer = std::make_unique<CRecWriter>(*m_sink);
    m_writer->SetRecoveryMarks(true);
    SetSoundFormat();
    // This does not use Try, because a file without a whole header has no block worth recovering.
    // It is deleted at once.
    try {
        WriteHeader();
    } catch (const plat::FileException& e) {
        LogWriteFailure(e);
        m_file.Abort();
        plat::DeleteFile(m_strFilePath);
        return false;
    }
    // Forces one picture from each allowed camera into the first block, which gives
    // FillRepeatedFrames something to repeat later. A failed write closes the file through Fail,
    // so the loop tests IsOpen before each camera and the result reports it.
    const int count = CameraCount();
    for (int i = 0; i < count && m_file.IsOpen(); ++i) {
        if (m_services.cameras->HasWindow(i) && m_services.cameras->IsRecordingAllowed(i)) {
            OnFrame(i, true);
        }
    }
    return m_file.IsOpen();
}

void CRecorder::WriteHeader() {
    RecFileHeader& header = m_writer->Header();
    // A compressor id other than "mjpg" is entered as "0003". Four characters are copied, without
    // a terminator.
    const char* codec = m_settings.compressorId == "mjpg" ? "mjpg" : "0003";
    std::copy(codec, codec + 4, header.codec.begin());
    const int count = CameraCount();
    header.cameraCount = static_cast<uint8_t>(count);
    for (int i = 0; i < count; ++i) {
        // A channel without a window gets an empty name. Longer names are cut to one byte less
        // than the field.
        std::string n =
            m_services.cameras->HasWindow(i) ? m_services.cameras->GetCameraName(i) : std::string();
        header.cameraNames[static_cast<size_t>(i)] = n.substr(0, kRecCameraNameBytes - 1);
    }
    header.start = plat::GetLocalTime();
    m_writer->Begin();
}

void CRecorder::LogWriteFailure(const plat::FileException& e) {
    m_lastWriteError = e.m_lOsError;
    g_ExceptionsLog.WriteEx(CLogFile::kPrefixAll, "Recording write failed: File %s OS Err %ld\n",
                            m_strFilePath.c_str(), e.m_lOsError);
}

// After false the writer is gone and m_openEntry is empty, because Fail has reset both. The caller
// must return without using either. Exceptions other than plat::FileException pass through.
template <class F> bool CRecorder::Try(F&& write) {
    try {
        write();
    } catch (const plat::FileException& e) {
        LogWriteFailure(e);
        Fail(e.m_lOsError);
        return false;
    }
    return true;
}

// A missing camera source or an unlisted setting gives rate 0 and 0 bits. The setting can change
// while a file is open, so this runs again before sound is written and before the file is
// completed.
void CRecorder::SetSoundFormat() {
    RecSoundInfo& info = m_writer->SoundInfo();
    switch (m_services.cameras ? m_services.cameras->GetAudioCompression() : -1) {
    case 0:
        info.rate = 8000;
        info.bits = 8;
        break;
    case 1:
        info.rate = 8000;
        info.bits = 16;
        break;
    case 2:
        info.rate = 16000;
        info.bits = 16;
        break;
    default:
        info.rate = 0;
        info.bits = 0;
        break;
    }
}

// A block holds at most one new picture per camera. With cameras 0 and 1, the pictures 0, 1, 0
// make one block of two and then open a second block. Force lets OpenNextFile record before
// m_bRecording is set and skips the day test, so opening a file cannot start another restart.
void CRecorder::OnFrame(int channel, bool force) {
    if (channel < 0 || channel >= kRecMaxChannels || !m_services.cameras) {
        return;
    }
    const plat::SYSTEMTIME t = m_services.cameras->GetFrameTime(channel);
    const plat::SYSTEMTIME now = plat::GetLocalTime();
    if (!force && !IsRecording()) {
        return;
    }
    // Compares the day of the month, so a clock set back over midnight also begins a new folder.
    if (!force && now.wDay != m_recordingStart.wDay) {
        Restart();
        if (!IsRecording()) {
            return;
        }
    }
    if (!m_file.IsOpen()) {
        return;
    }
    // This camera's second picture ends the block. When CheckFileSize returns true, the picture is
    // not recorded here: either a new file has taken its own first pictures, or the recording has
    // ended.
    if (m_openEntry && m_openEntry->frameOffset[static_cast<size_t>(channel)] != 0) {
        if (CheckFileSize()) {
            return;
        }
        if (!m_file.IsOpen()) {
            return;
        }
    }
    if (!m_openEntry) {
        m_openEntry.emplace();
        m_openEntry->time = BlockTime(t, now);
    }
    RecordFrame(channel);
}

// For example, with the last block at 10:00:05, an offline camera's 09:58:00 is older, so a clock
// reading of 10:00:06 is used. A picture of 10:00:05 or later keeps its own time.
plat::SYSTEMTIME CRecorder::BlockTime(const plat::SYSTEMTIME& frameTime, const plat::SYSTEMTIME& now) {
    // A window whose last picture is older than the block before (a camera
    // gone offline keeps its last time) has no time to give this block: the
    // clock gives it. Nothing starts before the recording did.
    plat::SYSTEMTIME t = RecTimeKey(frameTime) < RecTimeKey(m_lastBlockTime) ? now : frameTime;
    // Applies when the clock was set back during the recording, so that the current time lies
    // before the start.
    if (RecTimeKey(t) < RecTimeKey(m_recordingStart)) {
        t = m_recordingStart;
    }
    m_lastBlockTime = t;
    return t;
}

// The stop runs first so that the old folder's file is completed and listed before a new folder is
// chosen. It is silent, and the start reports only a failure.
void CRecorder::Restart() {
    StopRecording(true, 0);
    StartRecording(0, 0, false);
}

// Encodes one picture and enters its offset in the open block. If the lock, the picture or the
// encoder yields nothing, the entry stays 0, and FillRepeatedFrames can point it at the previous
// picture when the block closes.
void CRecorder::RecordFrame(int channel) {
    IRecCameraSource& cams = *m_services.cameras;
    const size_t ch = static_cast<size_t>(channel);
    CBmpLock* lock = cams.GetBmpLock(channel);
    if (lock && !lock->Lock("CRecorder::RecordFrame")) {
        return;
    }
    const BITMAPINFOHEADER* picture = cams.GetPictureHeader(channel);
    uint32_t length = 0;
    std::unique_ptr<CCompress>& encoder = cams.EncoderSlot(channel);
    if (picture) {
        if (encoder && !encoder->IsSameFormat(*picture)) {
            encoder.reset(); // a new size starts a new run
        }
        if (!encoder) {
            const uint32_t tag = CompressorTag(m_settings.compressorId);
            encoder = std::make_unique<CCompress>(*picture, kKeyFrameInterval, m_settings.quality, tag);
            m_newEncoder[ch] = true;
        }
        bool key = false;
        length = encoder->Compress(picture, cams.GetPicturePixels(channel), key);
    }
    // The encoder now holds the encoded bytes, so the picture is released before the slower write
    // to disk.
    if (lock) {
        lock->Unlock();
    }
    if (length == 0 || !m_openEntry) {
        return;
    }
    // A run starts with the file's first block, after a block without this camera's picture, or
    // with a new encoder. A repeated entry keeps its picture flag, so a slow camera does not break
    // its run.
    const bool firstOfRun =
        Blocks().empty() || (Blocks().back().flags[ch] & kRecFlagPicture) == 0 || m_newEncoder[ch];
    // Cleared just when encoded data came out. If the first Compress of a new encoder gives
    // nothing, the mark waits for the next picture.
    m_newEncoder[ch] = false;

    // The stored header is the encoder's, with the compression set to MJPG and the image size set
    // to this picture's encoded length.
    BITMAPINFOHEADER format = encoder->GetOutHeader();
    format.biCompression = kCompressorMjpg;
    format.biSizeImage = length;
    std::array<uint8_t, kBitmapInfoHeaderSize> formatBytes;
    WriteLE(format, std::span<uint8_t, kBitmapInfoHeaderSize>(formatBytes));
    uint64_t offset = 0;
    if (!Try([&] {
            offset = m_writer->AddFrame(static_cast<uint8_t>(channel), formatBytes, encoder->GetEncoded());
        })) {
        return;
    }
    // Entered after the write succeeded, so the table cannot point at a record that is not there.
    m_openEntry->frameOffset[ch] = offset;
    // The key flag is set whatever Compress reported, as Motion-JPEG pictures decode independently
    // of each other.
    m_openEntry->flags[ch] = kRecFlagPicture | kRecFlagKey | (firstOfRun ? kRecFlagFirstOfRun : 0);
}

// Lets a block show cameras that sent nothing new, without storing their pictures again. If camera
// 1's last picture is at offset 9000, the new entry points to 9000 too, and so do later ones until
// a new picture comes. Offsets belong to one file, so its first block has nothing to repeat.
void CRecorder::FillRepeatedFrames() {
    if (!m_writer || Blocks().empty() || !m_openEntry) {
        return;
    }
    const tagRECTABLEENTRY540& last = Blocks().back();
    const int count = CameraCount();
    for (int i = 0; i < count; ++i) {
        const size_t c = static_cast<size_t>(i);
        if (!m_services.cameras->HasWindow(i) || !m_services.cameras->IsRecordingAllowed(i)) {
            continue;
        }
        if (m_openEntry->flags[c] == 0 && last.flags[c] != 0) {
            m_openEntry->frameOffset[c] = last.frameOffset[c];
            m_openEntry->motionOffset[c] = last.motionOffset[c];
            m_openEntry->flags[c] = last.flags[c] | kRecFlagRepeated;
        }
    }
}

// Closes the open block, then does the work due between blocks: size limit, drive space, sound.
// False means that the same file goes on and the caller may begin a new block.
bool CRecorder::CheckFileSize() {
    if (!IsRecording() || !m_openEntry) {
        return false;
    }
    FillRepeatedFrames();
    // The block is taken out of m_openEntry before the file can be closed; otherwise CloseFile
    // would add it a second time.
    const tagRECTABLEENTRY540 block = *m_openEntry;
    m_openEntry.reset();
    if (!Try([&] { m_writer->AddBlock(block); })) {
        return true; // the recording was given up
    }

    const uint32_t sizeMiB = SizeInMiB(m_writer->Position());
    // Tested after a whole block, so a file may pass the limit by part of a block. With a limit of
    // 100, a reported size of 99 goes on and 103 rotates.
    const int limit = m_manager.DriveSettings().recFileSizeMiB;
    if (static_cast<int64_t>(sizeMiB) >= limit) {
        if (m_services.status) {
            m_services.status->SetFileSizeMiB(0);
        }
        // CloseFile may already have gone through Fail. The second Fail then finds the file closed
        // and m_bRecording false, so the stop is posted once.
        if (!CloseFile() || (IsRecording() && !OpenNextFile())) {
            Fail(m_lastWriteError);
        }
        return true;
    }
    if (m_services.status) {
        m_services.status->SetFileSizeMiB(sizeMiB);
    }
    // The drive can take no more, so the recording moves to a new folder on whichever drive
    // ChooseDrive gives.
    if (!m_manager.CheckDriveSpace(m_cDrive)) {
        Restart();
        return true;
    }
    // The count is read in its own scope because FlushSound takes m_soundLock itself, and a
    // std::mutex cannot be locked twice by one thread.
    size_t queued = 0;
    {
        std::lock_guard guard(m_soundLock);
        queued = m_soundQueue.size();
    }
    if (queued >= kSoundBatchBlocks) {
        FlushSound();
    }
    return false;
}

void CRecorder::AddSoundBlock(uint32_t channel, const uint8_t* bytes, int32_t length,
                              const plat::SYSTEMTIME* time) {
    if (length <= 0 || !bytes || channel >= kRecMaxChannels || !IsRecording()) {
        return;
    }
    // Built before the lock is taken, which keeps the time under it short. A stop can fall between
    // the IsRecording test and the push; the next start clears such a block.
    auto block = std::make_unique<CSoundBlock>(channel, bytes, length, time);
    std::lock_guard guard(m_soundLock);
    if (m_soundQueue.size() >= kMaxQueuedSound) {
        m_soundQueue.pop_front();
    }
    m_soundQueue.push_back(std::move(block));
}

// Takes the whole queue at once. The blocks taken are dropped when no file is open, and those left
// after a failed write are dropped too.
void CRecorder::FlushSound() {
    std::deque<std::unique_ptr<CSoundBlock>> queue;
    {
        // The capture thread only waits for the hand-over, never for the disk.
        std::lock_guard guard(m_soundLock);
        queue.swap(m_soundQueue);
    }
    if (!m_file.IsOpen() || !m_writer) {
        return;
    }
    // 16-bit sound is written in whole samples: an odd byte would shift every
    // later sample of the file's stream by half a sample.
    SetSoundFormat(); // the marks ahead of the records carry it
    const int compression = m_services.cameras ? m_services.cameras->GetAudioCompression() : -1;
    const size_t unit = compression == 1 || compression == 2 ? 2 : 1;
    for (const auto& block : queue) {
        // With 2-byte samples, 641 bytes become 640, and a single byte becomes an empty span that
        // is skipped.
        const std::span<const uint8_t> data(block->Data().data(), block->Data().size() / unit * unit);
        if (data.empty()) {
            continue;
        }
        if (!Try([&] { m_writer->AddSound(static_cast<uint8_t>(block->Channel()), data, block->Time()); })) {
            return;
        }
    }
}

// Completes and lists the current file; the order is last block, sound, tables, close. False when
// no file was open or a write failed, though a file recovered after the failure may still be
// listed.
bool CRecorder::CloseFile() {
    if (!m_file.IsOpen()) {
        return false;
    }
    // The last block's pictures are in the file: keep them reachable.
    if (m_openEntry && EntryHasPicture(*m_openEntry)) {
        FillRepeatedFrames();
        const tagRECTABLEENTRY540 block = *m_openEntry;
        m_openEntry.reset();
        if (!Try([&] { m_writer->AddBlock(block); })) {
            return false; // given up, and what was whole is kept
        }
    }
    m_openEntry.reset();
    FlushSound();
    if (!m_file.IsOpen()) {
        return false; // the flush failed and gave the file up
    }
    bool written = true;
    SetSoundFormat();
    // Closing can fail as well as writing the tables, so both are in the same try. The failure
    // does not go through Fail here: a rotation calls it afterwards, and a stop is already idle.
    try {
        m_writer->Complete(); // a file of 2 blocks or fewer stays as created
        m_file.Close();
    } catch (const plat::FileException& e) {
        // The tables did not fit (a full disk): the marks still describe the
        // blocks, so the file is completed from them, shorter if need be.
        LogWriteFailure(e);
        m_lastWriteError = e.m_lOsError;
        m_file.Abort();
        RecoverRecFile(m_strFilePath);
        written = false;
    }
    // The file is closed or aborted by now, which ListClosedFile needs because it reads the header
    // back through the path.
    m_writer.reset();
    m_sink.reset();
    ListClosedFile();
    return written;
}

// The header read back decides: Ok adds the file to its recording, Garbage deletes it, and another
// status keeps it unlisted. A recording object is created here when its first good file arrives.
void CRecorder::ListClosedFile() {
    auto file = std::make_unique<CRecFile>(m_strFilePath);
    std::lock_guard guard(m_manager.GetLock());
    CRecording* recording = FindCurrentRecording();
    const CRecFile::HeaderStatus status = file->ReadHeaderStatus();
    if (status == CRecFile::HeaderStatus::Ok) {
        if (!recording) {
            auto fresh = std::make_unique<CRecording>(m_strFolderPath);
            fresh->AddFile(std::move(file));
            recording = m_manager.InsertRecording(std::move(fresh));
        } else {
            recording->AddFile(std::move(file));
        }
        // Written after AddFile so that the index includes the new file. This also ends the
        // incomplete state set by MarkIndexIncomplete.
        recording->WriteIndex();
        m_manager.PostThreadMessage(WTM_RECCHANGED, static_cast<plat::WPARAM>(recording->GetId()), 0);
    } else if (status != CRecFile::HeaderStatus::Garbage) {
        // Not readable just now (descriptors, access): the file stays. The
        // index is left incomplete so that the next start lists it again.
        g_ExceptionsLog.WriteEx(CLogFile::kPrefixAll, "Recording file %s could not be read back; kept\n",
                                m_strFilePath.c_str());
        if (recording) {
            recording->WriteIndex(false);
        }
    } else {
        // Two blocks or fewer (or a file left incomplete): never listed.
        plat::DeleteFile(m_strFilePath);
        plat::DeleteFile(MakeSoundFileName(m_strFilePath));
        if (recording) {
            recording->WriteIndex(); // complete again: it lists every kept file
        }
        // Removes the folder of a recording that left nothing; one that still holds files stays.
        plat::RemoveDirectoryIfEmpty(m_strFolderPath);
    }
    m_manager.UpdateDriveStatus(m_cDrive);
}

void CRecorder::Fail(long osError) {
    // Never write into a file that was given up. What it holds up to its
    // last whole block is completed as a normal recording file and listed.
    m_openEntry.reset();
    {
        std::lock_guard guard(m_soundLock);
        m_soundQueue.clear();
    }
    // Skipped when the file is already closed, as after a failed CloseFile or a name that could
    // not be opened. The rest still makes the recorder idle.
    if (m_file.IsOpen()) {
        m_file.Abort();
        m_writer.reset();
        m_sink.reset();
        long recoveryError = 0;
        const RecRecovery recovered = RecoverRecFile(m_strFilePath, &recoveryError);
        if (recovered == RecRecovery::Failed) {
            // Kept as it is: the next start's scan completes it.
            g_ExceptionsLog.WriteEx(CLogFile::kPrefixAll, "Recording file %s left open: OS Err %ld\n",
                                    m_strFilePath.c_str(), recoveryError);
            std::lock_guard guard(m_manager.GetLock());
            if (CRecording* recording = FindCurrentRecording()) {
                recording->WriteIndex(false);
            }
        } else {
            ListClosedFile();
        }
    }
    m_writer.reset();
    m_sink.reset();
    // The exchange returns the old state, so repeated failures stop the capture and post the
    // notice once. It comes after the recovery, so the file has been dealt with when the notice
    // goes out.
    const bool wasRecording = m_bRecording.exchange(false);
    if (wasRecording && m_settings.sound && m_services.sound) {
        m_services.sound->StopCapture();
    }
    // A start that fails says so in its own result; only a running recording
    // that stops here tells the operator through this notice.
    if (wasRecording) {
        Post(WTM_RECSTOPPED, kRecStoppedWriteError, static_cast<plat::LPARAM>(osError));
    }
}

// The posted code is 0 when a recording was stopped and 1 when none was running.
void CRecorder::StopRecording(bool silent, plat::LPARAM cookie) {
    int code = 1;
    if (IsRecording()) {
        // Cleared before the file is closed: new sound is refused while the queue is flushed, and
        // a write error during closing posts no separate write-error stop.
        m_bRecording = false;
        if (m_settings.sound && m_services.sound) {
            m_services.sound->StopCapture();
        }
        CloseFile();
        code = 0;
    }
    if (!silent) {
        Post(WTM_RECSTOPPED, static_cast<plat::WPARAM>(code), cookie);
    }
}

// The encoders live in the camera source's slots. Emptying them makes the next RecordFrame build a
// new one, which starts a new run.
void CRecorder::ReleaseEncoders() {
    if (!m_services.cameras) {
        return;
    }
    const int count = CameraCount();
    for (int i = 0; i < count; ++i) {
        if (m_services.cameras->HasWindow(i)) {
            m_services.cameras->EncoderSlot(i).reset();
        }
    }
    m_newEncoder.fill(false);
}
