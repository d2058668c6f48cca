#include "client/recording/RecFileBuilder.h"
#include "client/recording/RecFileReader.h"
#include "client/recording/tests/RecTestFixture.h"

#include <gtest/gtest.h>

using namespace rectest;

// Catches a layout that drifts from the version table (header, entry or sound entry size).
TEST(RecFileFormat, VersionTable) {
    struct Row {
        int version;
        uint32_t header, soundInfo, soundEntry, fileEntry, readerEntry;
    };
    const Row rows[] = {
        {450, 1652, 0, 0, 260, 260},      {500, 1652, 0, 0, 516, 260},    {501, 1652, 4, 8, 516, 516},
        {520, 1652, 64, 8, 208, 208},     {550, 1652, 64, 24, 208, 208},  {600, 3252, 128, 24, 400, 400},
        {610, 6452, 256, 24, 784, 784},   {630, 6452, 264, 24, 784, 784}, {640, 6452, 264, 32, 1296, 1296},
        {650, 6452, 264, 32, 2376, 1296}, {605, 6452, 256, 24, 208, 208},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.version);
        const RecVersionLayout l = GetRecVersionLayout(r.version);
        EXPECT_EQ(l.headerBytes, r.header);
        EXPECT_EQ(l.soundInfoBytes, r.soundInfo);
        EXPECT_EQ(l.soundEntryBytes, r.soundEntry);
        EXPECT_EQ(l.recEntryBytes, r.fileEntry);
        EXPECT_EQ(GetRecVersionLayout(r.version, RecEntryForm::CommonReader).recEntryBytes, r.readerEntry);
    }
}

// Catches a 640 writer or reader that loses entries, motion, repeated blocks or the sound of a later channel.
TEST(RecFileFormat, RoundTrip640) {
    CRecFileBuilder b(640);
    b.Header().cameraCount = 3;
    b.Header().cameraNames[0] = "Gate";
    b.Header().cameraNames[2] = std::string(150, 'x'); // cut to 99
    b.SoundInfo().rate = 8000;
    b.SoundInfo().bits = 16;
    const std::vector<uint8_t> fmt(40, 7), pic(500, 9), pcm(320, 3);
    const CRecFileBuilder::Rect rects[] = {{1, 2, 30, 40}, {-5, 0, 319, 239}};
    std::vector<tagRECTABLEENTRY540> want;
    for (int i = 0; i < 4; ++i) {
        tagRECTABLEENTRY540 e;
        e.time = Time(10, 0, i);
        if (i == 2) { // repeated: same record as block 1
            e.frameOffset = want[1].frameOffset;
            e.flags[0] = want[1].flags[0] | kRecFlagRepeated;
        } else {
            e.frameOffset[0] = b.AddFrame(0, fmt, pic);
            e.flags[0] = kRecFlagPicture | kRecFlagKey | (i == 0 ? kRecFlagFirstOfRun : 0);
        }
        if (i == 3) {
            e.motionOffset[2] = b.AddMotion(2, rects);
            e.flags[2] = kRecFlagMotion;
        }
        b.AddSound(0, pcm, e.time);
        b.AddSound(2, pcm, e.time); // channel 1 has no sound between them
        want.push_back(e);
        b.AddBlock(e);
    }
    const std::vector<uint8_t> bytes = b.Finish();
    CRecMemorySource src(bytes);
    RecFileLayout l;
    ASSERT_EQ(ReadRecFileLayout(src, l), RecReadResult::Ok);
    EXPECT_EQ(l.header.blockCount, 4u);
    EXPECT_EQ(l.header.cameraNames[0], "Gate");
    EXPECT_EQ(l.header.cameraNames[2].size(), 99u);
    EXPECT_EQ(l.header.start, Time(10, 0, 0));
    EXPECT_EQ(l.header.end, Time(10, 0, 3));
    EXPECT_EQ(l.soundInfo.rate, 8000u);
    EXPECT_EQ(l.soundInfo.bits, 16u);
    std::vector<tagRECTABLEENTRY540> got;
    ASSERT_TRUE(ReadRecTable(src, l, got));
    EXPECT_EQ(got, want);
    std::array<std::vector<tagSOUNDTABLEENTRY540>, kRecMaxChannels> sound;
    ASSERT_TRUE(ReadSoundTables(src, l, sound));
    ASSERT_EQ(sound[0].size(), 4u);
    EXPECT_TRUE(sound[1].empty());
    ASSERT_EQ(sound[2].size(), 4u);
    EXPECT_EQ(bytes[sound[2][1].offset], kRecKindSound);
    EXPECT_EQ(bytes[sound[2][1].offset + 1], 2);
    EXPECT_EQ(sound[2][3].time, Time(10, 0, 3));
    const uint64_t motion = got[3].motionOffset[2];
    EXPECT_EQ(bytes[motion], kRecKindMotion);
    EXPECT_EQ(bytes[motion + 2], 2); // two rectangles
}

// Catches readers that accept a file closed with too few blocks or left open by a crash.
TEST(RecFileFormat, TwoBlocksAndUnclosedAreRejected) {
    for (int blocks : {1, 2}) {
        const auto bytes = MakeFile(640, blocks, Time(9, 0, 0));
        CRecMemorySource src(bytes);
        RecFileLayout l;
        EXPECT_EQ(ReadRecFileLayout(src, l), RecReadResult::Unclosed) << blocks;
    }
    const auto open = MakeFile(640, 5, Time(9, 0, 0), false);
    CRecMemorySource src(open);
    RecFileLayout l;
    EXPECT_EQ(ReadRecFileLayout(src, l), RecReadResult::Unclosed);
    const std::vector<uint8_t> tiny(100, 0);
    CRecMemorySource t(tiny);
    EXPECT_EQ(ReadRecFileLayout(t, l), RecReadResult::Short);
}

// Catches offsets of a 62x file that are not carried past 4 GiB after a wrap.
TEST(RecFileFormat, SoundOffsetWrapsPast4GiB) {
    CRecFileBuilder b(620);
    for (int i = 0; i < 3; ++i) {
        tagRECTABLEENTRY540 e;
        e.time = Time(8, 0, i);
        b.AddBlock(e);
    }
    const uint64_t raw[] = {0xFFF00000u, 0xFFFF0000u, 0x00100000u, 0x00200000u, 0x00000000u};
    for (uint64_t r : raw) {
        b.AddSoundEntry(1, {r, 10, {}});
    }
    const auto bytes = b.Finish();
    CRecMemorySource src(bytes);
    RecFileLayout l;
    ASSERT_EQ(ReadRecFileLayout(src, l), RecReadResult::Ok);
    std::array<std::vector<tagSOUNDTABLEENTRY540>, kRecMaxChannels> sound;
    ASSERT_TRUE(ReadSoundTables(src, l, sound));
    ASSERT_EQ(sound[1].size(), 5u);
    EXPECT_EQ(sound[1][0].offset, 0xFFF00000u);
    EXPECT_EQ(sound[1][1].offset, 0xFFFF0000u);
    EXPECT_EQ(sound[1][2].offset, 0x100100000u);
    EXPECT_EQ(sound[1][3].offset, 0x100200000u);
    EXPECT_EQ(sound[1][4].offset, 0x100000000u); // 0 is not a wrap; the added 4 GiB stays
}

// Catches counts that are believed before they are checked against the length, and a camera count above 64.
TEST(RecFileFormat, CountsCheckedAgainstLength) {
    auto bytes = MakeFile(640, 4, Time(9, 0, 0));
    bytes[11] = 200;
    {
        CRecMemorySource src(bytes);
        RecFileLayout l;
        ASSERT_EQ(ReadRecFileLayout(src, l), RecReadResult::Ok);
        EXPECT_EQ(l.header.ChannelCount(), 64);
    }
    auto huge = bytes;
    huge[12] = 0xFF, huge[13] = 0xFF, huge[14] = 0xFF, huge[15] = 0x7F; // block count
    CRecMemorySource src(huge);
    RecFileLayout l;
    // Read as a file cut short: only the entries that are there count.
    ASSERT_EQ(ReadRecFileLayout(src, l), RecReadResult::Ok);
    EXPECT_EQ(l.header.blockCount, 4u);
    EXPECT_EQ(l.lostBlocks, 0x7FFFFFFFu - 4);
    auto sound = bytes;
    sound[kRecHeaderBytes640 + 4 * 5 + 3] = 0x40; // channel 5: a billion sound entries
    CRecMemorySource s2(sound);
    EXPECT_EQ(ReadRecFileLayout(s2, l), RecReadResult::BadTables);
}

// Catches old files read with the wrong layout: every version's times and block count come back.
TEST(RecFileFormat, EveryVersionReadsBack) {
    for (int v : {450, 500, 501, 505, 510, 520, 530, 550, 600, 605, 610, 630, 640, 650}) {
        SCOPED_TRACE(v);
        const auto bytes = MakeFile(v, 6, Time(12, 30, 10));
        CRecMemorySource src(bytes);
        RecFileLayout l;
        ASSERT_EQ(ReadRecFileLayout(src, l), RecReadResult::Ok);
        EXPECT_EQ(l.header.blockCount, 6u);
        EXPECT_EQ(l.header.start, Time(12, 30, 10));
        EXPECT_EQ(l.header.end, Time(12, 30, 15));
        std::vector<tagRECTABLEENTRY540> table;
        ASSERT_TRUE(ReadRecTable(src, l, table));
        EXPECT_EQ(table[4].time, Time(12, 30, 14));
        if (v >= 510 && v < 650) { // 2376-byte entries carry only the time for us
            EXPECT_EQ(bytes[table[0].frameOffset[0]], kRecKindFrame);
        }
    }
}

// Catches a 650 file read with the common reader's 1296-byte entries, or a 502 file with 516.
TEST(RecFileFormat, DisputedEntrySizesAreToldApart) {
    for (int v : {650, 502}) {
        SCOPED_TRACE(v);
        const auto bytes = MakeFile(v, 5, Time(7, 0, 0));
        for (RecEntryForm form : {RecEntryForm::FileTable, RecEntryForm::CommonReader}) {
            CRecMemorySource src(bytes);
            RecFileLayout l;
            ASSERT_EQ(ReadRecFileLayout(src, l, form), RecReadResult::Ok);
            EXPECT_EQ(l.version.recEntryBytes, v == 650 ? 2376u : 516u);
            tagRECTABLEENTRY540 e;
            ASSERT_TRUE(ReadRecTableEntry(src, l, 3, e));
            EXPECT_EQ(e.time, Time(7, 0, 3));
        }
    }
}
