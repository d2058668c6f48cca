#pragma once

#include "controls/disc/BurnList.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kxdisc {

// Burn actions as the burn page shows them.
enum BurnAction : int {
    kActionValidating = 0,
    kActionFormatting = 1,
    kActionInitialising = 2,
    kActionCalibrating = 3,
    kActionWriting = 4,
    kActionFinalising = 5,
    kActionCompleted = 6,
};

// Ten values: elapsed, remaining and expected total seconds, start block,
// sector count, last read block, last written block, drive buffer total,
// used and free. Zero unless the action fills them.
struct ProgressRecord {
    enum Index { Elapsed, Remaining, Total, StartBlock, SectorCount, LastRead, LastWritten, BufferTotal, BufferUsed, BufferFree };
    std::array<int32_t, 10> values{};
    int32_t operator[](Index i) const { return values[i]; }
};

// Where a running burn reports. Both calls come from the burn's thread and
// return once the page has handled them; Progress returns false to cancel.
class BurnSink {
public:
    virtual ~BurnSink() = default;
    virtual void Status(const std::string& text) = 0;
    virtual bool Progress(int action, const ProgressRecord& record) = 0;
};

// The one datum both threads share: whether the user asked to cancel. Once
// the medium is being closed a cancel is refused. Lock: its own mutex, held
// only inside each call (no other lock is taken under it).
class CancelState {
public:
    // True when the request is taken; false once closing began.
    bool Request();
    bool Requested() const;
    void ClosingBegan();

private:
    mutable std::mutex m_mutex;
    bool m_requested = false;
    bool m_closing = false;
};

struct BurnRequest {
    std::string writer;           // address of the chosen writer; empty: none
    int speedKBs = 0;             // chosen speed, 0 for the drive's own
    std::string volumeLabel;
    std::shared_ptr<const BurnList> list;
};

struct BurnEnd {
    int32_t code = 0;
    std::optional<std::string> text;
    bool ejected = false;
};

// Runs one burn from start to end on the calling thread: opens the writer
// (a busy one ends the burn naming it), builds the image from the list (a
// file that cannot be read is left off and named at the end), writes it and
// ejects the medium of a real drive.
BurnEnd RunBurn(const BurnRequest& request, BurnSink& sink, CancelState& cancel);

// Turns a drive's progress into the record the page shows.
ProgressRecord MakeProgressRecord(int64_t elapsedMs, int startSector, int sectors, int sector,
                                  unsigned bufferCapacity, unsigned bufferAvailable);

} // namespace kxdisc
