/*
 * Builds a file system image from a list of files, writes it to a disc drive and returns a code, a
 * text and whether an eject was asked for. Status lines and progress records go out through the
 * sink during the run. The cancel state is shared with whoever asks for the cancel: the burn polls
 * it between files and in each write callback, and shuts it once closing begins.
 */
#include "controls/disc/BurnJob.h"

#include "controls/disc/DiscTexts.h"
#include "platform/disc/DiscDrive.h"
#include "platform/disc/DiscImage.h"
#include "platform/disc/DiscWriter.h"

namespace kxdisc {

// Returns whether the cancel was accepted. The test and the set share one lock with ClosingBegan,
// so a request is either recorded before closing starts or refused with false, in which case
// nothing is recorded.
bool CancelState::Request()
{
    std::lock_guard lock(m_mutex);
    if (m_closing)
        return false;
    m_requested = true;
    return true;
}

bool CancelState::Requested() const
{
    std::lock_guard lock(m_mutex);
    return m_requested;
}

// Nothing here clears the flag again, so calling this twice is harmless. A request accepted
// earlier stays recorded.
void CancelState::ClosingBegan()
{
    std::lock_guard lock(m_mutex);
    m_closing = true;
}

ProgressRecord MakeProgressRecord(int64_t elapsedMs, int startSector, int sectors, int sector, unsigned bufferCapacity,
                                  unsigned bufferAvailable)
{
    ProgressRecord r;
    const int64_t elapsed = elapsedMs / 1000;
    int64_t remaining = 0;
    // Assumes the rest runs at the average speed so far: 250 of 1000 sectors after 30000 ms gives
    // 30000 * 750 / 250 / 1000 = 90 s remaining, 120 s in total. The test also keeps sector 0 from
    // dividing by zero.
    if (sector > 0 && sectors > sector)
        remaining = elapsedMs * (sectors - sector) / sector / 1000;
    r.values[ProgressRecord::Elapsed] = static_cast<int32_t>(elapsed);
    r.values[ProgressRecord::Remaining] = static_cast<int32_t>(remaining);
    r.values[ProgressRecord::Total] = static_cast<int32_t>(elapsed + remaining);
    r.values[ProgressRecord::StartBlock] = startSector;
    r.values[ProgressRecord::SectorCount] = sectors;
    r.values[ProgressRecord::LastWritten] = startSector + sector;
    // Clamped because the subtraction below is unsigned and would wrap if more were available than
    // the capacity.
    const unsigned available = bufferAvailable > bufferCapacity ? bufferCapacity : bufferAvailable;
    r.values[ProgressRecord::BufferTotal] = static_cast<int32_t>(bufferCapacity);
    r.values[ProgressRecord::BufferUsed] = static_cast<int32_t>(bufferCapacity - available);
    r.values[ProgressRecord::BufferFree] = static_cast<int32_t>(available);
    return r;
}

BurnEnd RunBurn(const BurnRequest& request, BurnSink& sink, CancelState& cancel)
{
    auto end = [](int32_t code, std::optional<std::string> text) {
        BurnEnd e;
        e.code = code;
        e.text = std::move(text);
        return e;
    };
    if (request.writer.empty())
        return end(kFailed, "Error: No Data for selected device");
    if (cancel.Requested())
        return end(kUserCanceled, "User Canceled!");
    sink.Status("Initializing Disc Recorder...");

    plat::disc::OpenResult opened{};
    std::unique_ptr<plat::disc::DiscDrive> drive = plat::disc::DiscDrive::Open(request.writer, &opened);
    if (!drive) {
        if (opened == plat::disc::OpenResult::Busy)
            return end(kFailed, FormatS("Failed: %s is exclusive owner", request.writer));
        return end(kFailed, FormatS("Failed to initialize recorder - Unique ID:%s", request.writer));
    }
    const plat::disc::MediaState media = drive->Media();
    if (!media.present)
        return end(kFailed, "Please insert blank media");

    sink.Status("Creating File System...");
    plat::disc::DiscImage image(request.volumeLabel);
    if (!image.IsValid())
        return end(kFailed, "Failed to create IFileSystemImage Interface");
    std::string skipped;
    // Without a list the image stays empty and is still written.
    if (request.list) {
        for (const std::string& folder : request.list->folders)
            image.AddFolder(folder);
        for (const BurnItem& item : request.list->items) {
            const std::string name = item.entry.Name();
            if (name.empty())
                continue;
            sink.Status("Adding \"" + name + "\" to file system...");
            // An unreadable file is only noted and the burn goes on, while a readable one that
            // cannot be added ends it.
            if (item.entry.CanRead()) {
                const std::string path = item.folder + "/" + name;
                if (!image.AddFile(path, item.entry.Path()))
                    return end(kFailed, FormatS("Failed IFsiDirectoryItem->AddFile(%s)!", name));
            } else {
                skipped += (skipped.empty() ? "" : ", ") + name;
            }
            // Writing has not started yet, so a cancel here ends the job before any data goes to
            // the disc.
            if (cancel.Requested())
                return end(kUserCanceled, "User Canceled!");
        }
    }

    sink.Progress(kActionInitialising, ProgressRecord{});
    const plat::disc::WriteOutcome outcome = plat::disc::WriteImage(
        *drive, image, request.speedKBs, [&](const plat::disc::WriteProgress& p) {
            int action = kActionInitialising;
            ProgressRecord record;
            if (p.phase == plat::disc::WritePhase::Writing) {
                action = kActionWriting;
                record = MakeProgressRecord(p.elapsedMs, p.startSector, p.sectors, p.sector, p.bufferCapacity,
                                            p.bufferAvailable);
            } else if (p.phase == plat::disc::WritePhase::Closing) {
                action = kActionFinalising;
                cancel.ClosingBegan();
                // Passing the full count as the current sector makes the remaining time 0, so the
                // total equals the elapsed time. The sector fields are then blanked.
                record = MakeProgressRecord(p.elapsedMs, p.startSector, p.sectors, p.sectors, 0, 0);
                record.values[ProgressRecord::StartBlock] = 0;
                record.values[ProgressRecord::SectorCount] = 0;
                record.values[ProgressRecord::LastWritten] = 0;
            }
            // The sink comes first, so it gets the record even when a cancel is already pending.
            return sink.Progress(action, record) && !cancel.Requested();
        });
    // A cancelled or failed write leaves the medium in the drive: the writer
    // page then shows what is in it, and nothing is ejected while a half
    // written disc may still be closed or inspected.
    if (outcome.cancelled)
        return end(kUserCanceled, "User Canceled!");
    if (!outcome.ok)
        return end(kFailed, FormatS("IDiscFormat2Data->Write Failed! %s", outcome.error));
    // Covers a write that never reported the closing phase: from here a late request is refused
    // instead of accepted for a finished disc.
    cancel.ClosingBegan();
    sink.Progress(kActionCompleted, ProgressRecord{});
    BurnEnd done;
    if (!drive->IsPseudoDrive()) {
        drive->EjectOnRelease();
        done.ejected = true;
    }
    drive.reset();
    if (!skipped.empty()) {
        // The disc is complete, yet the code is a failure so that the missing files get noticed.
        // The ejected flag keeps its value.
        done.code = kFailed;
        done.text = "The disc was written without these files, which could not be read: " + skipped;
        return done;
    }
    done.code = 0;
    done.text = std::string();
    return done;
}

} // namespace kxdisc
