#include "platform/disc/DiscWriter.h"

#include "platform/disc/ChunkedSource.h"

#include "platform/disc/DiscDrive.h"
#include "platform/disc/DiscImage.h"

#include <libburn/libburn.h>
#include <libisofs/libisofs.h>

#include <chrono>
#include <thread>

namespace plat::disc {

using burn::burn_drive_status;

namespace {

WritePhase PhaseOf(burn_drive_status status)
{
    switch (status) {
    case burn::BURN_DRIVE_WRITING:
        return WritePhase::Writing;
    case burn::BURN_DRIVE_WRITING_LEADOUT:
    case burn::BURN_DRIVE_CLOSING_TRACK:
    case burn::BURN_DRIVE_CLOSING_SESSION:
    case burn::BURN_DRIVE_WRITING_SYNC:
        return WritePhase::Closing;
    default:
        return WritePhase::Preparing;
    }
}

// Everything a write creates, freed in reverse order whatever way it ends.
struct WriteParts {
    IsoWriteOpts* isoOpts = nullptr;
    ::burn_source* isoSource = nullptr;
    burn::burn_source* fifo = nullptr; // the image, as the track reads it
    burn::burn_disc* disc = nullptr;
    burn::burn_session* session = nullptr;
    burn::burn_track* track = nullptr;
    burn::burn_write_opts* writeOpts = nullptr;

    ~WriteParts()
    {
        if (writeOpts)
            burn::burn_write_opts_free(writeOpts);
        if (track)
            burn::burn_track_free(track);
        if (session)
            burn::burn_session_free(session);
        if (disc)
            burn::burn_disc_free(disc);
        if (fifo)
            burn::burn_source_free(fifo);
        if (isoSource)
            burn::burn_source_free(reinterpret_cast<burn::burn_source*>(isoSource));
        if (isoOpts)
            iso_write_opts_free(isoOpts);
    }
};

// Takes every queued libburn problem; true when there was one. libburn
// refuses some writes (a drive still busy with an earlier, cancelled run) with
// a SORRY and nothing else, and still reports the run as written well.
bool TakeFailures(std::string* text)
{
    bool failed = false;
    char message[BURN_MSGS_MESSAGE_LEN];
    char severity[80];
    int code = 0;
    int osErrno = 0;
    while (burn::burn_msgs_obtain(const_cast<char*>("SORRY"), &code, message, &osErrno, severity) == 1) {
        failed = true;
        if (text) {
            if (!text->empty())
                *text += "; ";
            *text += message;
        }
    }
    return failed;
}

} // namespace

WriteOutcome WriteImage(DiscDrive& drive, DiscImage& image, int speedKBs,
                        const std::function<bool(const WriteProgress&)>& onProgress)
{
    WriteOutcome outcome;
    if (!image.IsValid()) {
        outcome.error = "The file system image could not be created";
        return outcome;
    }
    WriteParts parts;
    if (iso_write_opts_new(&parts.isoOpts, 0) < 0) {
        outcome.error = "The file system image could not be created";
        return outcome;
    }
    iso_write_opts_set_iso_level(parts.isoOpts, 3);
    iso_write_opts_set_rockridge(parts.isoOpts, 1);
    iso_write_opts_set_joliet(parts.isoOpts, 1);
    // Joliet names as readers look them up: without ";1", up to 103 characters.
    iso_write_opts_set_joliet_longer_paths(parts.isoOpts, 1);
    iso_write_opts_set_joliet_long_names(parts.isoOpts, 1);
    iso_write_opts_set_omit_version_numbers(parts.isoOpts, 2);
    iso_write_opts_set_no_force_dots(parts.isoOpts, 2);
    // The label keeps its own spelling in the primary volume descriptor too.
    iso_write_opts_set_relaxed_vol_atts(parts.isoOpts, 1);
    iso_write_opts_set_always_gmt(parts.isoOpts, 1);
    if (iso_image_create_burn_source(image.Handle(), parts.isoOpts, &parts.isoSource) < 0) {
        parts.isoSource = nullptr;
        outcome.error = "The file system image could not be created";
        return outcome;
    }
    // libisofs buffers between its writer thread and the drive itself; a
    // libburn fifo on top would add a worker that outlives a cancelled write
    // and blocks the next one. The chunked reader only saves the per-sector
    // lock and wake-up of that buffer.
    parts.fifo = NewChunkedSource(reinterpret_cast<burn::burn_source*>(parts.isoSource));
    parts.isoSource = nullptr; // taken over, also on failure
    parts.disc = burn::burn_disc_create();
    parts.session = burn::burn_session_create();
    parts.track = burn::burn_track_create();
    if (!parts.fifo || !parts.disc || !parts.session || !parts.track) {
        outcome.error = "Out of memory";
        return outcome;
    }
    burn::burn_disc_add_session(parts.disc, parts.session, BURN_POS_END);
    burn::burn_track_define_data(parts.track, 0, 0, 1, BURN_MODE1);
    if (burn::burn_track_set_source(parts.track, parts.fifo) != burn::BURN_SOURCE_OK) {
        outcome.error = "The image cannot be read";
        return outcome;
    }
    burn::burn_session_add_track(parts.session, parts.track, BURN_POS_END);

    parts.writeOpts = burn::burn_write_opts_new(drive.Handle());
    if (!parts.writeOpts) {
        outcome.error = "Out of memory";
        return outcome;
    }
    burn::burn_write_opts_set_perform_opc(parts.writeOpts, 0);
    burn::burn_write_opts_set_multi(parts.writeOpts, 0);
    burn::burn_write_opts_set_underrun_proof(parts.writeOpts, 1);
    // A file drive is synced once at the end, not every 16 MB.
    burn::burn_write_opts_set_stdio_fsync(parts.writeOpts, 1);
    char reasons[BURN_REASONS_LEN] = {};
    if (burn::burn_write_opts_auto_write_type(parts.writeOpts, parts.disc, reasons, 0) == burn::BURN_WRITE_NONE) {
        outcome.error = std::string("The medium cannot take this image: ") + reasons;
        return outcome;
    }
    burn::burn_drive_set_speed(drive.Handle(), 0, speedKBs > 0 ? speedKBs : 0);

    TakeFailures(nullptr); // what earlier runs left
    const auto start = std::chrono::steady_clock::now();
    burn::burn_disc_write(parts.writeOpts, parts.disc);
    bool cancelRequested = false;
    // Progress goes out every 100 ms; the end is looked for more often, so a
    // finished write is not left waiting for the next report.
    constexpr auto kReportEvery = std::chrono::milliseconds(100);
    constexpr auto kLookEvery = std::chrono::milliseconds(10);
    auto nextReport = start;
    for (;; std::this_thread::sleep_for(kLookEvery)) {
        burn::burn_progress p{};
        const burn_drive_status status = burn::burn_drive_get_status(drive.Handle(), &p);
        if (status == burn::BURN_DRIVE_IDLE)
            break;
        if (status == burn::BURN_DRIVE_SPAWNING || cancelRequested || !onProgress ||
            std::chrono::steady_clock::now() < nextReport)
            continue;
        nextReport = std::chrono::steady_clock::now() + kReportEvery;
        WriteProgress progress;
        progress.phase = PhaseOf(status);
        progress.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
        progress.startSector = p.start_sector;
        progress.sectors = p.sectors;
        progress.sector = p.sector;
        progress.bufferCapacity = p.buffer_capacity;
        progress.bufferAvailable = p.buffer_available;
        if (!onProgress(progress)) {
            cancelRequested = true;
            burn::burn_drive_cancel(drive.Handle());
        }
    }
    std::string problems;
    const bool failed = TakeFailures(&problems);
    outcome.cancelled = cancelRequested;
    outcome.ok = !cancelRequested && !failed && burn::burn_drive_wrote_well(drive.Handle()) == 1;
    if (!outcome.ok && !cancelRequested)
        outcome.error = problems.empty() ? "The drive reported a write failure" : problems;
    return outcome;
}

} // namespace plat::disc
