#include "client/recording/RecFile.h"
#include "client/recording/RecFileBuilder.h"
#include "client/recording/RecFileReader.h"
#include "client/recording/tests/RecTestFixture.h"
#include "platform/file/File.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace rectest;

// Catches MiB rounding that truncates or always rounds up.
TEST(RecFile, SizeRoundsHalfUp) {
    EXPECT_EQ(SizeInMiB(1572864), 2u);
    EXPECT_EQ(SizeInMiB(1572863), 1u);
    EXPECT_EQ(SizeInMiB(0), 0u);
}

// Catches 600 and 550 headers read at the 640 places, and a lost companion size.
TEST(RecFile, OldHeadersAndCompanion) {
    TempDir dir;
    for (int v : {600, 550, 450}) {
        SCOPED_TRACE(v);
        const std::string path = dir.Sub("0000000" + std::to_string(v % 10) + ".kxr");
        WriteBytes(path, MakeFile(v, 4, Time(11, 0, 0)));
        if (v == 450) {
            WriteBytes(dir.Sub("00000000.kxs"), std::vector<uint8_t>(1572864, 0));
        }
        CRecFile f(path);
        ASSERT_TRUE(f.ReadHeader());
        EXPECT_EQ(*f.m_pStart, Time(11, 0, 0));
        EXPECT_EQ(*f.m_pEnd, Time(11, 0, 3));
        EXPECT_EQ(f.m_nBlocks, 4u);
        EXPECT_EQ(f.m_nSoundSize, v == 450 ? 2u : 0u);
    }
}

// Catches a header read that calls a file garbage when it merely could not be opened or is being written.
TEST(RecFile, OnlyReadableGarbageIsGarbage) {
    TempDir dir;
    const std::string good = dir.Sub("00000001.kxr");
    WriteBytes(good, MakeFile(640, 4, Time(11, 0, 0)));
    EXPECT_EQ(CRecFile(good).ReadHeaderStatus(), CRecFile::HeaderStatus::Ok);

    const std::string open = dir.Sub("00000002.kxr");
    WriteBytes(open, MakeFile(640, 4, Time(11, 0, 0), false));
    EXPECT_EQ(CRecFile(open).ReadHeaderStatus(), CRecFile::HeaderStatus::Garbage);

    const std::string missing = dir.Sub("00000003.kxr");
    EXPECT_EQ(CRecFile(missing).ReadHeaderStatus(), CRecFile::HeaderStatus::Unreadable);

    if (geteuid() != 0) { // root reads anything
        const std::string locked = dir.Sub("00000004.kxr");
        WriteBytes(locked, MakeFile(640, 4, Time(11, 0, 0), false));
        chmod(locked.c_str(), 0);
        EXPECT_EQ(CRecFile(locked).ReadHeaderStatus(), CRecFile::HeaderStatus::Unreadable);
    }

    // The recorder's current file reads as unclosed, but it is busy, not garbage.
    const std::string live = dir.Sub("00000005.kxr");
    plat::File writer(live, plat::File::modeCreate | plat::File::modeWrite | plat::File::shareExclusive);
    const auto bytes = MakeFile(640, 4, Time(11, 0, 0), false);
    writer.Write(bytes.data(), bytes.size());
    EXPECT_EQ(CRecFile(live).ReadHeaderStatus(), CRecFile::HeaderStatus::Busy);

    // Closed but cut short: the whole entries before the cut are read.
    const auto full = MakeFile(640, 40, Time(11, 0, 0));
    auto cut = full;
    cut.resize(cut.size() - 1296 * 39);
    const std::string shortened = dir.Sub("00000006.kxr");
    WriteBytes(shortened, cut);
    CRecFile kept(shortened);
    EXPECT_EQ(kept.ReadHeaderStatus(), CRecFile::HeaderStatus::Ok);
    EXPECT_EQ(kept.m_nBlocks, 1u);
    EXPECT_EQ(kept.m_nLostBlocks, 39u);
    EXPECT_EQ(*kept.m_pEnd, Time(11, 0, 0));
    // Cut into the pictures, nothing of the table is left: damaged evidence, kept.
    cut = full;
    cut.resize(cut.size() - 1296 * 40 - 10);
    const std::string damaged = dir.Sub("00000007.kxr");
    WriteBytes(damaged, cut);
    EXPECT_EQ(CRecFile(damaged).ReadHeaderStatus(), CRecFile::HeaderStatus::Damaged);
}

// Catches FindBlock estimates that stop one block short, and lookups outside the file's period.
TEST(RecFile, FindBlock) {
    TempDir dir;
    const std::string path = dir.Sub("00000001.kxr");
    WriteBytes(path, MakeFile(640, 50, Time(11, 0, 0)));
    CRecFile f(path);
    struct Case {
        plat::SYSTEMTIME t;
        int block;
    };
    const Case cases[] = {
        {Time(10, 59, 0), 0},  {Time(11, 0, 0), 0},  {Time(11, 0, 7), 7}, {Time(11, 0, 7, 500), 8},
        {Time(11, 0, 49), 49}, {Time(11, 5, 0), 49}, {Time(11, 0, 1), 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f.FindBlock(c.t), c.block) << c.t.wMinute << ":" << c.t.wSecond << "." << c.t.wMilliseconds;
    }
    EXPECT_EQ(CRecFile(dir.Sub("missing.kxr")).FindBlock(Time(11, 0, 0)), -1);
    // Start and end in one second: searched from the last block.
    CRecFileBuilder b(640);
    for (int i = 0; i < 4; ++i) {
        tagRECTABLEENTRY540 e;
        e.time = Time(11, 0, 0, i * 100);
        b.AddBlock(e);
    }
    const std::string same = dir.Sub("00000002.kxr");
    WriteBytes(same, b.Finish());
    EXPECT_EQ(CRecFile(same).FindBlock(Time(11, 0, 0, 50)), 1);
    EXPECT_EQ(CRecFile(same).FindBlock(Time(11, 0, 0, 350)), 3);
}

// Catches a walk-back that goes to entry 0, stops early, or reads past the table.
TEST(RecFile, ReadBlockTimeWalksBack) {
    TempDir dir;
    CRecFileBuilder b(640);
    for (int i = 0; i < 8; ++i) {
        tagRECTABLEENTRY540 e;
        if (i == 0 || i == 3 || i == 7) {
            e.time = Time(11, 0, i);
        } // the others stay invalid (all zero)
        b.AddBlock(e);
    }
    const std::string path = dir.Sub("00000001.kxr");
    WriteBytes(path, b.Finish());
    CRecFile f(path);
    plat::SYSTEMTIME t{};
    ASSERT_TRUE(f.ReadBlockTime(t, 6));
    EXPECT_EQ(t, Time(11, 0, 3));
    ASSERT_TRUE(f.ReadBlockTime(t, 2)); // walks to 1 at most: stays invalid
    EXPECT_EQ(t.wYear, 0);
    ASSERT_TRUE(f.ReadBlockTime(t, 0));
    EXPECT_EQ(t, Time(11, 0, 0));
    EXPECT_FALSE(f.ReadBlockTime(t, 8)); // equal to the count: past the table
    EXPECT_FALSE(f.ReadBlockTime(t, -1));
}

// Catches read-ahead that hands back bytes from the wrong place, serves a read
// running past what a window holds (also once a walk's windows have grown), or
// lets a read past the end succeed.
TEST(RecFile, FileSourceReadsMatchTheFile) {
    TempDir dir;
    const std::string path = dir.Sub("source.bin");
    std::vector<uint8_t> bytes(3 * CRecFileSource::kMaxAheadBytes + 1234);
    uint32_t x = 12345;
    for (uint8_t& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    WriteBytes(path, bytes);
    plat::File file;
    ASSERT_TRUE(file.Open(path, plat::File::modeRead));
    CRecFileSource src(file);
    ASSERT_EQ(src.Length(), bytes.size());
    const uint64_t size = bytes.size();
    const uint64_t w = CRecFileSource::kWindowBytes;
    // Forward walks in two places, steps back, reads straddling a window's end,
    // a large read, the last byte.
    const std::vector<std::pair<uint64_t, size_t>> reads = {
        {0, 16},        {16, 4},           {20, 700},        {size - 2376, 2376}, {800, 4},
        {804, 6000},    {w - 10, 20},      {w + 5, 40},      {size - 4752, 2376}, {100, 8},
        {2 * w - 3, 6}, {w / 2, w},        {3, 3 * w},       {size - 1, 1},       {size - 40, 40},
        {2 * w, 0},     {w + 100, w / 2},  {w + 50, 16},     {0, 1},
    };
    for (const auto& [at, count] : reads) {
        SCOPED_TRACE(testing::Message() << at << " + " << count);
        std::vector<uint8_t> got(count + 1, 0xEE);
        ASSERT_TRUE(src.ReadAt(at, got.data(), count));
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(count),
                               bytes.begin() + static_cast<std::ptrdiff_t>(at)));
        EXPECT_EQ(got[count], 0xEE); // nothing written past the piece
    }
    // Picture-sized steps over the whole file with a look back now and then,
    // through windows that grow as the walk goes on.
    CRecFileSource walker(file);
    std::vector<uint8_t> piece(6001);
    for (uint64_t at = 0; at + 6000 <= size; at += 6000) {
        for (const uint64_t from : {at, at >= 70000 ? at - 70000 : at}) {
            SCOPED_TRACE(testing::Message() << "walk at " << from);
            piece[6000] = 0xEE;
            ASSERT_TRUE(walker.ReadAt(from, piece.data(), 6000));
            ASSERT_TRUE(std::equal(piece.begin(), piece.begin() + 6000, bytes.begin() + static_cast<std::ptrdiff_t>(from)));
            ASSERT_EQ(piece[6000], 0xEE);
        }
    }
    uint8_t tail[8];
    EXPECT_FALSE(src.ReadAt(size - 4, tail, 8));
    EXPECT_FALSE(src.ReadAt(size, tail, 1));
    EXPECT_FALSE(src.ReadAt(size + 100, tail, 4));
    // A window cut short by the end still serves what it holds.
    EXPECT_TRUE(src.ReadAt(size - 8, tail, 8));
    EXPECT_TRUE(std::equal(tail, tail + 8, bytes.end() - 8));
}
