/*
 * Supplies the decisions behind the archive pages as free functions over paths, camera rows and
 * options. Paths are handled as plain text; the disk is consulted only through the callback given
 * to ChooseFolder. A row's index is the camera's number from InitialRows through to the bit mask
 * in BuildRequest, so rows must not be sorted or filtered in between. ArchiveProgress holds the
 * completion flag between reports and passes the finished file on to the wizard state.
 */
#include "controls/taskowiz/rules/ArchiveRules.h"

#include "controls/taskowiz/rules/DateSpans.h"
#include "controls/taskowiz/TaskoWizIds.h"
#include "platform/time/OleDate.h"

#include <algorithm>

namespace taskowiz {

const char* KindExtension(ArchiveKind kind) {
    return kind == ArchiveKind::Mp4 ? ".mp4" : ".kxa";
}

// A dot counts only inside the file name, so "/a.b/clip" becomes "/a.b/clip.mp4" and not "/a.mp4".
std::string WithKindExtension(const std::string& path, ArchiveKind kind) {
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    const std::string stem = dot != std::string::npos && dot >= nameStart ? path.substr(0, dot) : path;
    return stem + KindExtension(kind);
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string ChooseFolder(const std::string& stored, const std::string& documents,
                         const std::function<bool(const std::string&)>& folderExists) {
    if (!stored.empty() && folderExists && folderExists(stored)) {
        return stored;
    }
    return documents;
}

std::string ProposedFileName(const std::string& folder, double start, ArchiveKind kind) {
    const std::string name = plat::OleDate(start).Format("%d_%b_%Y_%H_%M_%S");
    // The ".kxa" added here is what WithKindExtension cuts off again, so a dot within the
    // formatted date would survive.
    return WithKindExtension(folder + "/" + name + ".kxa", kind);
}

std::string MovedFileName(const std::string& folder, const std::string& current, ArchiveKind kind) {
    const size_t slash = current.rfind('/');
    const std::string name = slash == std::string::npos ? current : current.substr(slash + 1);
    return WithKindExtension(folder + "/" + name, kind);
}

std::vector<CameraRow> InitialRows(const WizardState& state) {
    std::vector<CameraRow> rows;
    for (int i = 0; i < state.cameraCount; ++i) {
        const bool access = state.cameras[static_cast<size_t>(i)].access;
        rows.push_back(CameraRow{access, access});
    }
    return rows;
}

bool AnyChecked(std::span<const CameraRow> rows) {
    return std::any_of(rows.begin(), rows.end(), [](const CameraRow& r) { return r.access && r.checked; });
}

// Rows without access are skipped, so a checked flag on one cannot take the single place from a
// usable camera.
void KeepFirstChecked(std::span<CameraRow> rows) {
    bool kept = false;
    for (CameraRow& row : rows) {
        if (!row.access) {
            continue;
        }
        if (row.checked && !kept) {
            kept = true;
        } else {
            row.checked = false;
        }
    }
}

void CheckOnly(std::span<CameraRow> rows, size_t index) {
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i != index && rows[i].access) {
            rows[i].checked = false;
        }
    }
}

ArchiveRequest BuildRequest(const std::string& file, double selectedStart, double selectedEnd,
                            std::span<const CameraRow> rows, const ArchiveOptions& options) {
    ArchiveRequest request;
    request.file = file;
    request.kind = options.kind;
    for (size_t i = 0; i < rows.size() && i < static_cast<size_t>(kMaxCameras); ++i) {
        if (rows[i].access && rows[i].checked) {
            // The one must be 64 bits wide before the shift, since cameras 32 and up would
            // overflow an int. Checked rows 0 and 3 give the mask 9 and lastCamera 3.
            request.cameras |= uint64_t{1} << i;
            request.lastCamera = static_cast<int32_t>(i);
        }
    }
    // IsEarlier is false when either date is invalid, so such a pair keeps the order it was
    // selected in.
    const bool swapped = IsEarlier(selectedEnd, selectedStart);
    request.start = swapped ? selectedEnd : selectedStart;
    request.end = swapped ? selectedStart : selectedEnd;
    if (options.kind == ArchiveKind::Mp4) {
        request.event = EVENT_CREATEAVI;
        request.sound = options.sound ? request.lastCamera : -1;
        request.resolution = options.resolution;
        request.compressor = kCompressorMjpg;
        request.bitRate = options.bitRate;
    } else {
        request.event = EVENT_CREATEKXARCHIVE;
        request.sound = options.sound ? 1 : 0;
        request.split = options.split ? 4 : 0;
    }
    return request;
}

// Needed before another archive starts: while completed stays set, Report returns false even at
// 100.
void ArchiveProgress::Restart() {
    completed = false;
    percent = 0;
}

bool ArchiveProgress::Report(int value, WizardState& state) {
    percent = std::clamp(value, 0, 100);
    // Completion tests the raw value, not the clamped one: 120 is shown as 100 but completes
    // nothing.
    if (value != 100) {
        return false;
    }
    const bool first = !completed;
    completed = true;
    if (!state.targetFile.empty()) {
        state.AddMedia(state.targetFile);
    }
    return first;
}

} // namespace taskowiz
