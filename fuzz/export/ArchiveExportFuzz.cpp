// The archive export over arbitrary recording bytes: the first byte picks the
// job (codec of the archive, sound, parts), the rest is the recording file.
// Everything the reader hands out goes through the archive writer.
#include "client/export/ExportArchive.h"
#include "client/export/ExportState.h"
#include "client/playback/RecExtract.h"
#include "client/recording/RecManager.h"
#include "platform/file/FileSystem.h"

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr rlim_t kMaxOutputBytes = 64u << 20;

std::string& FolderPath() {
    static std::string folder;
    return folder;
}

// The folder is in memory: it goes when the run ends, not with the machine.
void RemoveFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(FolderPath(), ignored);
}

std::string MakeFolder() {
    // A size cap on what the export writes: an export that writes without
    // bound fails here with EFBIG instead of filling the disk.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit cap{kMaxOutputBytes, kMaxOutputBytes};
    setrlimit(RLIMIT_FSIZE, &cap);
    // Memory-backed when there is such a folder: every run writes files.
    char tmpl[] = "/dev/shm/kxexportfuzzXXXXXX";
    if (const char* made = mkdtemp(tmpl)) {
        return made;
    }
    char fallback[] = "/tmp/kxexportfuzzXXXXXX";
    if (const char* made = mkdtemp(fallback)) {
        return made;
    }
    std::abort();
}

const std::string& Folder() {
    std::string& folder = FolderPath();
    if (folder.empty()) {
        folder = MakeFolder();
        std::atexit(RemoveFolder);
    }
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const uint8_t choice = data[0];
    const std::string path = Folder() + "/00000001.kxr";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    }
    static CRecManager manager;
    CRecording recording(Folder());
    auto file = std::make_unique<CRecFile>(path);
    if (!file->ReadHeader() || !file->m_pStart) {
        return 0;
    }
    CRecFile* f = recording.AddFile(std::move(file));
    ExportArchiveJob job;
    job.path = Folder() + "/out.kxa";
    job.start = *f->m_pStart;
    job.end = f->m_pEnd.value_or(job.start);
    for (size_t c = 0; c < 4; ++c) {
        job.selection[c] = (choice >> c) & 1;
    }
    job.sound = choice & 0x10;
    job.codec = (choice & 0x20) ? MakeFourCC('m', 'j', 'p', 'g') : MakeFourCC('0', '0', '0', '3');
    job.partSize = (choice & 0x40) ? 1 : 0;
    job.partUnitBytes = 16 * 1024;
    CExportState state;
    {
        CRecExtract reader(&recording, manager);
        ExportArchive(reader, job, state);
    }
    for (const std::string& name : plat::ListFiles(Folder(), "out*")) {
        plat::DeleteFile(Folder() + "/" + name);
    }
    return 0;
}
