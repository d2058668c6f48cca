/*
 * Translates recording headers, sound information and table entries between structs and their
 * little-endian bytes for each format version. GetRecVersionLayout turns a version number into
 * sizes, channel counts and flags, and the encoders and decoders follow that layout. Encoders
 * start from zeroed bytes, so unused fields are written as 0. Decoders do not check lengths: the
 * caller must pass at least as many bytes as the layout states.
 */
#include "client/recording/RecFileFormat.h"

#include "client/recording/RecBytes.h"

#include <algorithm>
#include <cstring>

using namespace recbytes;

namespace {

// These fields stand at the same place in every version: 7 bytes of magic, 4 of codec, 1 of camera
// count and 4 of block count bring the names to 16. What follows the names moves with the number
// of slots.
constexpr uint32_t kCodecOffset = 7;
constexpr uint32_t kCameraCountOffset = 11;
constexpr uint32_t kBlockCountOffset = 12;
constexpr uint32_t kNamesOffset = 16;

// The tests run from the newest version down and the first match wins. Only 600 itself has 400
// bytes, so 601 to 609 fall through to 208.
uint32_t FileTableEntryBytes(int v) {
    if (v >= 650) {
        return 2376;
    }
    if (v >= 640) {
        return 1296;
    }
    if (v >= 610) {
        return 784;
    }
    if (v == 600) {
        return 400;
    }
    if (v >= 510) {
        return 208; // 510-599 and 601-609
    }
    if (v >= 500) {
        return 516;
    }
    return 260;
}

// Differs from the file table form in two ranges: 650 and later stay at 1296, and 500 and 502 to
// 509 give 260 instead of 516.
uint32_t CommonReaderEntryBytes(int v) {
    if (v >= 640) {
        return 1296;
    }
    if (v < 510) {
        return v == 501 ? 516 : 260;
    }
    return FileTableEntryBytes(v);
}

uint32_t ChannelsOfEntry(uint32_t entryBytes) {
    switch (entryBytes) {
    case 1296:
    case 784:
        return 64;
    case 400:
        return 32;
    case 208:
        return 16;
    // Zero makes the channel loops of the entry encoder and decoder do nothing.
    default:
        return 0;
    }
}

} // namespace

int RecVersionFromMagic(const uint8_t* magic7) {
    // "KXR6.40" gives 6 * 100 + 4 * 10 + 0 = 640; index 4 is the point. The characters are not
    // checked to be digits, so the caller must have matched the magic.
    return (magic7[3] - '0') * 100 + (magic7[5] - '0') * 10 + (magic7[6] - '0');
}

RecVersionLayout GetRecVersionLayout(int v, RecEntryForm form) {
    RecVersionLayout l;
    l.version = v;
    if (v < 600) {
        l.headerBytes = 1652;
        l.nameSlots = 16;
    } else if (v == 600) {
        l.headerBytes = 3252;
        l.nameSlots = 32;
    } else {
        l.headerBytes = kRecHeaderBytes640;
        l.nameSlots = 64;
    }
    // The limits for sound do not coincide with those for the header above, so the two chains
    // cannot be merged: 501 to 599 share one header size but have two sizes of sound information.
    if (v < 501) {
        l.soundInCompanion = true;
    } else if (v < 520) {
        l.soundInfoBytes = 4;
        l.soundChannels = 1;
    } else if (v < 600) {
        l.soundInfoBytes = 64;
        l.soundChannels = 16;
    } else if (v == 600) {
        l.soundInfoBytes = 128;
        l.soundChannels = 32;
    } else if (v < 630) {
        l.soundInfoBytes = 256;
        l.soundChannels = 64;
    } else {
        l.soundInfoBytes = 264;
        l.soundChannels = 64;
    }
    if (v >= 501) {
        // 520 still has the 8-byte entry without a time, although it already has 16 sound
        // channels.
        l.soundEntryBytes = v <= 520 ? 8 : (v < 640 ? 24 : 32);
    }
    l.recEntryBytes = form == RecEntryForm::FileTable ? FileTableEntryBytes(v) : CommonReaderEntryBytes(v);
    l.entryChannels = ChannelsOfEntry(l.recEntryBytes);
    // The channel prefix grew at different versions: 510 to 519 have 2 bytes before a frame but
    // still 1 before sound.
    l.framePrefixBytes = v < 510 ? 1 : 2;
    l.soundPrefixBytes = v < 520 ? 1 : 2;
    l.frameFormatOnlyOnFirst = v < 540;
    l.blockTimeByOffset = v < 510;
    l.wrapsAt4GiB = v >= 601 && v <= 639;
    return l;
}

std::vector<uint8_t> EncodeRecHeader(const RecFileHeader& h, int version) {
    const RecVersionLayout l = GetRecVersionLayout(version);
    std::vector<uint8_t> out(l.headerBytes, 0);
    const char magic[8] = {'K',
                           'X',
                           'R',
                           static_cast<char>('0' + version / 100 % 10),
                           '.',
                           static_cast<char>('0' + version / 10 % 10),
                           static_cast<char>('0' + version % 10),
                           0};
    // Only 7 bytes are copied, because the codec begins right behind them and the closing 0 has no
    // place in the file.
    std::memcpy(out.data(), magic, 7);
    std::memcpy(out.data() + kCodecOffset, h.codec.data(), 4);
    out[kCameraCountOffset] = h.cameraCount;
    plat::StoreU32(out.data() + kBlockCountOffset, h.blockCount);
    for (uint32_t i = 0; i < l.nameSlots; ++i) {
        const std::string& name = h.cameraNames[i];
        // Cut one byte short of the slot, so that the zeroed buffer always leaves a terminator.
        const size_t n = std::min<size_t>(name.size(), kRecCameraNameBytes - 1);
        std::memcpy(out.data() + kNamesOffset + i * kRecCameraNameBytes, name.data(), n);
    }
    out[l.ClosedFlagOffset()] = h.closed;
    PutTime(out.data() + l.StartOffset(), h.start);
    PutTime(out.data() + l.EndOffset(), h.end);
    return out;
}

RecFileHeader DecodeRecHeader(std::span<const uint8_t> b, const RecVersionLayout& l) {
    RecFileHeader h;
    h.version = l.version;
    std::memcpy(h.codec.data(), b.data() + kCodecOffset, 4);
    h.cameraCount = b[kCameraCountOffset];
    h.blockCount = plat::LoadU32(b.data() + kBlockCountOffset);
    for (uint32_t i = 0; i < l.nameSlots; ++i) {
        const char* p = reinterpret_cast<const char*>(b.data() + kNamesOffset + i * kRecCameraNameBytes);
        // A name that fills its slot has no terminator, so the length is bounded by the slot.
        h.cameraNames[i].assign(p, strnlen(p, kRecCameraNameBytes));
    }
    h.closed = b[l.ClosedFlagOffset()];
    h.start = GetTime(b.data() + l.StartOffset());
    h.end = GetTime(b.data() + l.EndOffset());
    return h;
}

std::vector<uint8_t> EncodeRecSoundInfo(const RecSoundInfo& info, int version) {
    const RecVersionLayout l = GetRecVersionLayout(version);
    std::vector<uint8_t> out(l.soundInfoBytes, 0);
    for (uint32_t c = 0; c < l.soundChannels; ++c) {
        plat::StoreU32(out.data() + 4 * c, info.counts[c]);
    }
    // Only this form has room for the format: 64 counts of 4 bytes end at 256, then come rate and
    // bits.
    if (l.soundInfoBytes == 264) {
        plat::StoreU32(out.data() + 256, info.rate);
        plat::StoreU32(out.data() + 260, info.bits);
    }
    return out;
}

RecSoundInfo DecodeRecSoundInfo(std::span<const uint8_t> b, const RecVersionLayout& l) {
    RecSoundInfo info;
    for (uint32_t c = 0; c < l.soundChannels; ++c) {
        info.counts[c] = plat::LoadU32(b.data() + 4 * c);
    }
    if (l.soundInfoBytes == 264) {
        info.rate = plat::LoadU32(b.data() + 256);
        info.bits = plat::LoadU32(b.data() + 260);
    } else {
        // Older files imply 8 kHz, 8 bits.
        info.rate = 8000;
        info.bits = 8;
    }
    return info;
}

std::vector<uint8_t> EncodeRecTableEntry(const tagRECTABLEENTRY540& e, const RecVersionLayout& l,
                                         uint32_t blockOffset) {
    std::vector<uint8_t> out(l.recEntryBytes, 0);
    EncodeRecTableEntryTo(out, e, l, blockOffset);
    return out;
}

void EncodeRecTableEntryTo(std::span<uint8_t> out, const tagRECTABLEENTRY540& e, const RecVersionLayout& l,
                           uint32_t blockOffset) {
    // The span may hold an earlier entry, and the forms below do not write every byte.
    std::fill(out.begin(), out.end(), uint8_t{0});
    // These two forms hold nothing but the block's offset, and only they use blockOffset.
    if (l.recEntryBytes == 516 || l.recEntryBytes == 260) {
        plat::StoreU32(out.data(), blockOffset);
        return;
    }
    PutTime(out.data(), e.time);
    const uint32_t n = l.entryChannels;
    // With 64 channels, 8-byte frame offsets fill 16 to 527, motion offsets 528 to 1039 and 4-byte
    // flags 1040 to 1295.
    if (l.recEntryBytes == 1296) {
        for (uint32_t c = 0; c < n; ++c) {
            plat::StoreU64(out.data() + 16 + 8 * c, e.frameOffset[c]);
            plat::StoreU64(out.data() + 528 + 8 * c, e.motionOffset[c]);
            plat::StoreU32(out.data() + 1040 + 4 * c, e.flags[c]);
        }
    } else {
        // Three arrays of n 4-byte values follow the time: for n = 64 they start at 16, 272 and
        // 528 and end at 784. Offsets keep only their low 32 bits, so 5 GiB is stored as 1 GiB.
        for (uint32_t c = 0; c < n; ++c) {
            plat::StoreU32(out.data() + 16 + 4 * c, static_cast<uint32_t>(e.frameOffset[c]));
            plat::StoreU32(out.data() + 16 + 4 * n + 4 * c, static_cast<uint32_t>(e.motionOffset[c]));
            plat::StoreU32(out.data() + 16 + 8 * n + 4 * c, e.flags[c]);
        }
    }
}

tagRECTABLEENTRY540 DecodeRecTableEntry(std::span<const uint8_t> b, const RecVersionLayout& l) {
    tagRECTABLEENTRY540 e;
    if (l.recEntryBytes == 516 || l.recEntryBytes == 260) {
        return e; // only an offset; the time stands elsewhere
    }
    e.time = GetTime(b.data());
    const uint32_t n = l.entryChannels;
    if (l.recEntryBytes == 1296) {
        for (uint32_t c = 0; c < n; ++c) {
            e.frameOffset[c] = plat::LoadU64(b.data() + 16 + 8 * c);
            e.motionOffset[c] = plat::LoadU64(b.data() + 528 + 8 * c);
            e.flags[c] = plat::LoadU32(b.data() + 1040 + 4 * c);
        }
    } else {
        for (uint32_t c = 0; c < n; ++c) {
            // Widens the stored 32 bits as they are; an offset that wrapped at 4 GiB comes back
            // wrapped.
            e.frameOffset[c] = plat::LoadU32(b.data() + 16 + 4 * c);
            e.motionOffset[c] = plat::LoadU32(b.data() + 16 + 4 * n + 4 * c);
            e.flags[c] = plat::LoadU32(b.data() + 16 + 8 * n + 4 * c);
        }
    }
    return e;
}

std::vector<uint8_t> EncodeSoundTableEntry(const tagSOUNDTABLEENTRY540& e, const RecVersionLayout& l) {
    std::vector<uint8_t> out(l.soundEntryBytes, 0);
    // Offset, length and time take 8 + 4 + 16 = 28 bytes; the last 4 stay 0.
    if (l.soundEntryBytes == 32) {
        plat::StoreU64(out.data(), e.offset);
        plat::StoreU32(out.data() + 8, e.length);
        PutTime(out.data() + 12, e.time);
    } else if (l.soundEntryBytes >= 8) {
        plat::StoreU32(out.data(), static_cast<uint32_t>(e.offset));
        plat::StoreU32(out.data() + 4, e.length);
        if (l.soundEntryBytes == 24) {
            PutTime(out.data() + 8, e.time);
        }
    }
    return out;
}

tagSOUNDTABLEENTRY540 DecodeSoundTableEntry(std::span<const uint8_t> b, const RecVersionLayout& l) {
    tagSOUNDTABLEENTRY540 e;
    if (l.soundEntryBytes == 32) {
        e.offset = plat::LoadU64(b.data());
        e.length = plat::LoadU32(b.data() + 8);
        e.time = GetTime(b.data() + 12);
    } else if (l.soundEntryBytes >= 8) {
        e.offset = plat::LoadU32(b.data());
        e.length = plat::LoadU32(b.data() + 4);
        // The 8-byte form has no time, so e.time keeps its default.
        if (l.soundEntryBytes == 24) {
            e.time = GetTime(b.data() + 8);
        }
    }
    return e;
}
