/*
 * Rebuilds the missing tables of a recording whose file was left open. ScanOpenRecFile walks the
 * records in file order and only reads: it gathers the blocks, the offset where each one ends and
 * the sound entries. RecoverRecFile then cuts the same file behind a chosen block and hands the
 * gathered entries to CRecWriter, whose Complete appends the tables and sets the closed flag. The
 * scan mirrors the record layouts that AddFrame, AddMotion, AddSound and AddBlock write, so a
 * change on one side needs the same change on the other.
 */
#include "client/recording/RecRecovery.h"

#include "client/recording/RecBytes.h"
#include "client/recording/RecFileReader.h"
#include "client/recording/RecWriter.h"
#include "platform/file/File.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace {

// Compares count with length - at instead of adding at + count, so a huge offset cannot wrap round
// and pass the check.
bool ReadAt(IRecByteSource& src, uint64_t at, uint64_t length, void* out, size_t count) {
    return at <= length && count <= length - at && src.ReadAt(at, out, count);
}

// Record starts of one kind, in file order, with their channel.
using Starts = std::vector<std::pair<uint64_t, uint8_t>>;

// The binary search relies on the list being sorted, which holds because the scan appends starts
// while pos only grows. Pairing the offset with channel 0 lands on the entry for that offset
// whatever its channel is; the channel is compared afterwards.
bool IsStart(const Starts& starts, uint64_t offset, size_t channel) {
    auto it = std::lower_bound(starts.begin(), starts.end(), std::make_pair(offset, uint8_t{0}));
    return it != starts.end() && it->first == offset && it->second == channel;
}

// Disk full, quota used up and file too large have one thing in common: a shorter file may still
// succeed. RecoverRecFile gives up blocks only for these.
bool IsSpaceError(long error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

} // namespace

// Returns true even when no block was found; the caller has to look at out.blocks. Records behind
// the last block mark do not show up in the blocks or sound entries of the result.
bool ScanOpenRecFile(IRecByteSource& src, RecOpenFileScan& out) {
    out = RecOpenFileScan{};
    const uint64_t length = src.Length();
    const RecVersionLayout layout = GetRecVersionLayout(kRecWriteVersion);
    std::vector<uint8_t> head(layout.headerBytes);
    if (!ReadAt(src, 0, length, head.data(), head.size()) || RecVersionFromMagic(head.data()) != kRecWriteVersion) {
        return false;
    }
    out.header = DecodeRecHeader(head, layout);
    if (out.header.closed != 0) {
        return false;
    }
    out.header.blockCount = 0;
    // Sound waits here until a block mark follows it, so sound behind the last whole block never
    // reaches out.sound.
    std::array<std::vector<tagSOUNDTABLEENTRY540>, kRecMaxChannels> sound;
    Starts frames, motions;
    // Records start behind the header and the sound info, the two parts that CRecWriter::Begin
    // writes in one go.
    uint64_t pos = layout.headerBytes + layout.soundInfoBytes;
    uint8_t buf[64];
    while (ReadAt(src, pos, length, buf, 2)) {
        const uint8_t kind = buf[0];
        const uint8_t channel = buf[1];
        uint64_t end = 0;
        if (kind == kRecKindFrame && channel < kRecMaxChannels) {
            if (!ReadAt(src, pos + 2, length, buf, 4)) {
                break;
            }
            const uint32_t formatBytes = plat::LoadU32(buf);
            if (formatBytes == 0 || formatBytes > kRecMaxFormatBytes ||
                !ReadAt(src, pos + 6 + formatBytes, length, buf, 4)) {
                break;
            }
            const uint32_t dataBytes = plat::LoadU32(buf);
            // The 10 bytes are kind, channel and the two 4-byte lengths. With pos 1000, a format
            // of 40 and data of 5000, the data length is read at 1046 and the record ends at 6050.
            end = pos + 10 + formatBytes + dataBytes;
            if (dataBytes == 0 || dataBytes > kRecMaxFrameBytes || end > length) {
                break;
            }
            frames.emplace_back(pos, channel);
        } else if (kind == kRecKindMotion && channel < kRecMaxChannels) {
            if (!ReadAt(src, pos + 2, length, buf, 4)) {
                break;
            }
            // Widened to 64 bits before the multiplication, as a damaged count could wrap in 32
            // bits and give an end that seems to fit. A count of 3 gives a record of 54 bytes.
            end = pos + 6 + uint64_t{plat::LoadU32(buf)} * 16;
            if (end > length) {
                break;
            }
            motions.emplace_back(pos, channel);
        } else if (kind == kRecKindSoundMark && channel < kRecMaxChannels) {
            // Reads the mark together with the kind and channel bytes of the sound record behind
            // it, to check that the two belong together.
            if (!ReadAt(src, pos, length, buf, kRecSoundMarkBytes + 2)) {
                break;
            }
            const uint32_t bytes = plat::LoadU32(buf + 2);
            const uint64_t record = pos + kRecSoundMarkBytes;
            end = record + 2 + bytes;
            if (buf[kRecSoundMarkBytes] != kRecKindSound || buf[kRecSoundMarkBytes + 1] != channel || bytes == 0 ||
                end > length) {
                break;
            }
            // The entry points at the sound record, not at its mark, just as AddSound notes it.
            sound[channel].push_back({record, bytes, recbytes::GetTime(buf + 6)});
            out.rate = plat::LoadU32(buf + 22);
            // In a block mark the second byte is the number of slots, not a channel, so
            // kRecMaxChannels itself is a valid value here.
            out.bits = plat::LoadU32(buf + 26);
        } else if (kind == kRecKindBlockMark && channel <= kRecMaxChannels) {
            end = pos + kRecBlockMarkHead + uint64_t{channel} * kRecBlockMarkSlot;
            std::vector<uint8_t> mark(static_cast<size_t>(end - pos));
            if (!ReadAt(src, pos, length, mark.data(), mark.size())) {
                break;
            }
            tagRECTABLEENTRY540 entry;
            entry.time = recbytes::GetTime(mark.data() + 2);
            bool fits = true;
            for (uint32_t i = 0; i < channel && fits; ++i) {
                const uint8_t* slot = mark.data() + kRecBlockMarkHead + i * kRecBlockMarkSlot;
                const size_t c = slot[0];
                const uint64_t frame = plat::LoadU64(slot + 5);
                const uint64_t motion = plat::LoadU64(slot + 13);
                // Every offset names a whole record of that channel before the mark.
                fits = c < kRecMaxChannels && (frame == 0 || IsStart(frames, frame, c)) &&
                       (motion == 0 || IsStart(motions, motion, c));
                // An offset of 0 means the channel has no such record in this block. Channels
                // without a slot keep what a new entry holds.
                if (fits) {
                    entry.flags[c] = plat::LoadU32(slot + 1);
                    entry.frameOffset[c] = frame;
                    entry.motionOffset[c] = motion;
                }
            }
            if (!fits) {
                break;
            }
            out.blocks.push_back(entry);
            out.blockEnds.push_back(end);
            // Sound written before this mark belongs to the kept part.
            for (size_t c = 0; c < kRecMaxChannels; ++c) {
                out.sound[c].insert(out.sound[c].end(), sound[c].begin(), sound[c].end());
                sound[c].clear();
            }
        } else {
            break;
        }
        // Reached only after a whole record; each break above leaves pos at the start of the
        // record that failed.
        pos = end;
    }
    return true;
}

// Works in rounds: cut the file, append the tables, and on a lack of space retry with fewer
// blocks. The closed flag is written last, so a file whose tables did not get through still scans
// as open.
RecRecovery RecoverRecFile(const std::string& path, long* osError) {
    auto failed = [&](long error) {
        if (osError) {
            *osError = error;
        }
        return RecRecovery::Failed;
    };
    plat::File file;
    plat::FileException error;
    if (!file.Open(path,
                   plat::File::modeReadWrite | plat::File::modeNoTruncate | plat::File::shareExclusive |
                       plat::File::modeRegularOnly,
                   &error)) {
        return failed(error.m_lOsError);
    }
    RecOpenFileScan scan;
    {
        CRecFileSource src(file);
        // A false result has two causes, told apart by the source's last error: a failed read is
        // reported as Failed, a file of the wrong kind as NothingWhole.
        if (!ScanOpenRecFile(src, scan)) {
            // Short, or not a file the recorder writes: nothing to recover.
            return src.LastOsError() ? failed(src.LastOsError()) : RecRecovery::NothingWhole;
        }
    }
    if (scan.blocks.empty()) {
        return RecRecovery::NothingWhole;
    }
    // The newest blocks give way while the tables do not fit: one, then two,
    // four... so a full disk costs a few attempts, not one per block.
    size_t keep = scan.blocks.size();
    size_t step = 1;
    for (;;) {
        const uint64_t cut = scan.blockEnds[keep - 1];
        try {
            // Also removes whatever tables the previous round managed to append before it ran out
            // of space.
            file.SetLength(cut);
            file.Seek(0, plat::File::end);
            CRecFileSink sink(file);
            CRecWriter writer(sink);
            writer.Header() = scan.header;
            writer.SoundInfo().rate = scan.rate;
            writer.SoundInfo().bits = scan.bits;
            writer.Resume(cut);
            // The entries are set directly and not through AddBlock, because their marks are
            // already in the file.
            writer.Entries().assign(scan.blocks.begin(), scan.blocks.begin() + static_cast<ptrdiff_t>(keep));
            for (size_t c = 0; c < kRecMaxChannels; ++c) {
                for (const tagSOUNDTABLEENTRY540& e : scan.sound[c]) {
                    // After blocks were given up, some sound lies behind the cut and must not be
                    // listed. The 2 is the kind and channel prefix that e.length leaves out.
                    if (e.offset + 2 + e.length <= cut) {
                        writer.AddSoundEntry(static_cast<uint8_t>(c), e);
                    }
                }
            }
            writer.Complete(1);
            file.Close();
            return RecRecovery::Completed;
        } catch (const plat::FileException& e) {
            if (!IsSpaceError(e.m_lOsError) || keep <= 1) {
                // Back to the scanned state: the next start can try again.
                try {
                    if (file.GetLength() > scan.blockEnds.back()) {
                        file.SetLength(scan.blockEnds.back());
                    }
                } catch (const plat::FileException&) {
                }
                file.Abort();
                return failed(e.m_lOsError);
            }
            // With 10 blocks and the disk full each time, the rounds keep 10, 9, 7, 3 and 1; a
            // failure at 1 ends the attempts.
            keep = keep > step ? keep - step : 1;
            step *= 2;
        }
    }
}
