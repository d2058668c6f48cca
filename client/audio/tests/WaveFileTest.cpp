/*
 * Checks CWaveFile against raw bytes: files it writes are read back with ReadAll and compared at
 * fixed offsets, and hand-made files from Riff go through WriteAll to its reader. A mistake shared
 * by writer and reader therefore cannot cancel itself out. Tests work in a temporary folder that
 * the fixture makes before each one and removes after it.
 */
#include "client/audio/WaveFile.h"
#include "client/audio/WaveHeader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

// Reads four bytes as a little-endian number; at + 3 must lie inside b. The top byte is widened to
// unsigned before the shift, since 0x80 or more shifted by 24 would not fit an int.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

std::vector<uint8_t> ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Opening truncates, so a test can write the same path again without old bytes staying behind. The
// stream closes on return, before a reader opens the file.
void WriteAll(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Builds a file from chunks: {id, body}.
std::vector<uint8_t> Riff(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& chunks,
                          const char* form = "WAVE", const char* riff = "RIFF") {
    // The outer size counts the form and the chunks, but not the eight bytes of riff and size: a
    // fmt body of 16 bytes and a data body of 4 give 4 + 24 + 12 = 40 in a file of 48 bytes.
    std::vector<uint8_t> body(form, form + 4);
    for (auto& [id, data] : chunks) {
        body.insert(body.end(), id.begin(), id.end());
        uint32_t n = static_cast<uint32_t>(data.size());
        for (int i = 0; i < 4; ++i) {
            body.push_back(static_cast<uint8_t>(n >> (8 * i)));
        }
        body.insert(body.end(), data.begin(), data.end());
        // The size written above stays odd; the pad byte counts only in the outer size. A body of
        // 3 bytes is stored with size 3 and takes 4 bytes.
        if (n & 1) {
            body.push_back(0);
        }
    }
    std::vector<uint8_t> file(riff, riff + 4);
    uint32_t n = static_cast<uint32_t>(body.size());
    for (int i = 0; i < 4; ++i) {
        file.push_back(static_cast<uint8_t>(n >> (8 * i)));
    }
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// The fmt body expected for MakePcmFormat(8000, 16), and the valid fmt chunk of the hand-made
// files.
const std::vector<uint8_t> kPcmFmt = {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0};

class WaveFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep test processes that run side by side out of each other's
        // folder.
        dir = fs::temp_directory_path() / ("kx_wave_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

} // namespace

// Catches wrong chunk sizes, a fact count left at 0xFFFFFFFF, or a fmt chunk with extra bytes for PCM.
TEST_F(WaveFileTest, FiveSecondsOfPcmGiveTheExpectedChunks) {
    fs::path path = dir / "Test.wav";
    plat::WAVEFORMATEX pcm = plat::MakePcmFormat(8000, 16);
    CWaveFile file;
    ASSERT_EQ(file.Open(path, &pcm, WAVEFILE_WRITE), S_OK);
    std::vector<uint8_t> second(16000);
    for (int block = 0; block < 5; ++block) {
        // Each block is filled with its own number, so the first and last bytes read back, 1 and
        // 5, show that the order was kept.
        std::fill(second.begin(), second.end(), static_cast<uint8_t>(block + 1));
        uint32_t wrote = 0;
        ASSERT_EQ(file.Write(16000, second.data(), &wrote), S_OK);
        EXPECT_EQ(wrote, 16000u);
    }
    ASSERT_EQ(file.Close(), S_OK);

    std::vector<uint8_t> b = ReadAll(path);
    // The RIFF header, the fmt chunk, the fact chunk and the data header take 56 bytes together,
    // so the file has 80056 bytes and the size at offset 4 must be 80048.
    ASSERT_EQ(b.size(), 12u + 8 + 16 + 8 + 4 + 8 + 80000);
    EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
    EXPECT_EQ(U32At(b, 4), b.size() - 8);
    EXPECT_EQ(std::memcmp(b.data() + 12, "fmt ", 4), 0);
    EXPECT_EQ(U32At(b, 16), 16u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 20, b.begin() + 36), kPcmFmt);
    EXPECT_EQ(std::memcmp(b.data() + 36, "fact", 4), 0);
    EXPECT_EQ(U32At(b, 40), 4u);
    EXPECT_EQ(U32At(b, 44), 0u);
    EXPECT_EQ(std::memcmp(b.data() + 48, "data", 4), 0);
    EXPECT_EQ(U32At(b, 52), 80000u);

    CWaveFile reader;
    ASSERT_EQ(reader.Open(path, nullptr, WAVEFILE_READ), S_OK);
    EXPECT_EQ(reader.GetSize(), 80000u);
    ASSERT_NE(reader.GetFormat(), nullptr);
    EXPECT_EQ(reader.GetFormat()->nAvgBytesPerSec, 16000u);
    EXPECT_EQ(reader.GetFormat()->cbSize(), 0);
    // Asking for 90000 bytes when 80000 are left is no error: the read succeeds and reports the
    // shorter count.
    std::vector<uint8_t> data(90000);
    uint32_t got = 0;
    ASSERT_EQ(reader.Read(data.data(), 90000, &got), S_OK);
    EXPECT_EQ(got, 80000u);
    EXPECT_EQ(data[0], 1);
    EXPECT_EQ(data[79999], 5);
}

// Catches the extra bytes of a non-PCM format (GSM's samples per block) being dropped on write or read.
TEST_F(WaveFileTest, GsmFileKeepsItsExtraBytes) {
    fs::path path = dir / "gsm.wav";
    plat::WAVEFORMATEX gsm = plat::MakeGsm610Format();
    CWaveFile file;
    ASSERT_EQ(file.Open(path, &gsm, WAVEFILE_WRITE), S_OK);
    // 25 blocks of 65 bytes make an odd length, so the data chunk needs a pad byte.
    std::vector<uint8_t> blocks(1625, 0x5A);
    uint32_t wrote = 0;
    ASSERT_EQ(file.Write(1625, blocks.data(), &wrote), S_OK);
    ASSERT_EQ(file.Close(), S_OK);

    std::vector<uint8_t> b = ReadAll(path);
    // 16 bytes of fixed fields, 2 for the count of extra bytes and the 2 extra bytes themselves;
    // the PCM file above stores just the 16.
    EXPECT_EQ(U32At(b, 16), 20u);
    EXPECT_EQ(b.size() % 2, 0u); // the odd data chunk is padded
    EXPECT_EQ(U32At(b, 4), b.size() - 8);

    CWaveFile reader;
    ASSERT_EQ(reader.Open(path, nullptr, WAVEFILE_READ), S_OK);
    const plat::WAVEFORMATEX* f = reader.GetFormat();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->wFormatTag, plat::WAVE_FORMAT_GSM610);
    EXPECT_EQ(f->nBlockAlign, 65);
    EXPECT_EQ(f->extra, (std::vector<uint8_t>{0x40, 0x01}));
    EXPECT_EQ(plat::GsmSamplesPerBlock(*f), 320);
    EXPECT_EQ(reader.GetSize(), 1625u);
}

// Catches malformed headers being accepted (or good ones with unusual chunk order refused).
TEST_F(WaveFileTest, HeaderChecks) {
    std::vector<uint8_t> gsmFmt = {49, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x59, 6, 0, 0, 65, 0, 0, 0, 2, 0, 0x40, 1};
    std::vector<uint8_t> gsmFmtShort = gsmFmt;
    gsmFmtShort[16] = 9; // claims 9 extra bytes, chunk holds 2
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        bool ok;
    };
    // Chunks may come in either order, and an unknown one between them is skipped together with
    // its pad byte. Missing the pad after the 3 bytes of LIST would put the search for fmt one
    // byte off.
    const Case cases[] = {
        {"plain", Riff({{"fmt ", kPcmFmt}, {"data", {1, 2, 3, 4}}}), true},
        {"data before fmt, odd chunk between",
         Riff({{"data", {1, 2}}, {"LIST", {9, 9, 9}}, {"fmt ", kPcmFmt}}), true},
        {"not RIFF", Riff({{"fmt ", kPcmFmt}, {"data", {1}}}, "WAVE", "RIFX"), false},
        {"not WAVE", Riff({{"fmt ", kPcmFmt}, {"data", {1}}}, "AVI "), false},
        {"fmt too short", Riff({{"fmt ", {1, 0, 1, 0, 0x40, 0x1F, 0, 0}}, {"data", {1}}}), false},
        {"no fmt", Riff({{"data", {1}}}), false},
        {"no data", Riff({{"fmt ", kPcmFmt}}), false},
        {"extra bytes past fmt", Riff({{"fmt ", gsmFmtShort}, {"data", {1}}}), false},
        {"gsm", Riff({{"fmt ", gsmFmt}, {"data", {1}}}), true},
        {"empty", {}, false},
        {"truncated header", {'R', 'I', 'F', 'F', 100, 0, 0, 0, 'W', 'A'}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path path = dir / "h.wav";
        WriteAll(path, c.file);
        CWaveFile reader;
        EXPECT_EQ(reader.Open(path, nullptr, WAVEFILE_READ), c.ok ? S_OK : E_FAIL);
        // A refused open must leave no format behind, not even one parsed before the error was
        // found.
        EXPECT_EQ(reader.GetFormat() != nullptr, c.ok);
    }
    CWaveFile missing;
    EXPECT_EQ(missing.Open(dir / "none.wav", nullptr, WAVEFILE_READ), E_FAIL);
}

// Catches a header's claimed data size driving the allocation past what the file holds.
TEST_F(WaveFileTest, LoadDataIsBoundedByTheFile) {
    std::vector<uint8_t> file = Riff({{"fmt ", kPcmFmt}, {"data", {1, 2, 3, 4, 5, 6}}});
    // Claim four gigabytes of data.
    size_t sizeAt = file.size() - 6 - 4;
    // The file has 50 bytes, so sizeAt is 50 - 6 - 4 = 40 and the loop overwrites bytes 40 to 43,
    // the size field right before the six data bytes.
    for (int i = 0; i < 4; ++i) {
        file[sizeAt + i] = 0xFF;
    }
    fs::path path = dir / "liar.wav";
    WriteAll(path, file);
    auto data = CWaveFile::LoadData(path);
    ASSERT_TRUE(data);
    EXPECT_EQ(*data, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));

    EXPECT_FALSE(CWaveFile::LoadData(dir / "none.wav"));
    WriteAll(path, {'n', 'o', 'p', 'e'});
    EXPECT_FALSE(CWaveFile::LoadData(path));
}

// Catches calls in the wrong state or with null arguments touching memory or the file.
TEST_F(WaveFileTest, ArgumentAndStateErrors) {
    CWaveFile file;
    uint8_t byte = 0;
    uint32_t n = 0;
    EXPECT_EQ(file.Write(1, &byte, &n), CO_E_NOTINITIALIZED);
    EXPECT_EQ(file.Read(&byte, 1, &n), CO_E_NOTINITIALIZED);
    EXPECT_EQ(file.Open(dir / "x.wav", nullptr, WAVEFILE_WRITE), E_INVALIDARG);
    EXPECT_EQ(file.Open(dir / "x.wav", nullptr, 3), E_INVALIDARG);
    plat::WAVEFORMATEX pcm = plat::MakePcmFormat(8000, 8);
    ASSERT_EQ(file.Open(dir / "x.wav", &pcm, WAVEFILE_WRITE), S_OK);
    EXPECT_EQ(file.Write(1, nullptr, &n), E_INVALIDARG);
    EXPECT_EQ(file.Write(1, &byte, nullptr), E_INVALIDARG);
    // An open object still refuses the other direction: a writer cannot read and a reader cannot
    // write, with the same code as an object that was never opened.
    EXPECT_EQ(file.Read(&byte, 1, &n), CO_E_NOTINITIALIZED);
    EXPECT_EQ(file.Close(), S_OK);
    ASSERT_EQ(file.Open(dir / "x.wav", nullptr, WAVEFILE_READ), S_OK);
    EXPECT_EQ(file.Read(nullptr, 1, &n), E_INVALIDARG);
    EXPECT_EQ(file.Read(&byte, 1, nullptr), E_INVALIDARG);
    EXPECT_EQ(file.Read(&byte, 1, &n), S_OK);
    EXPECT_EQ(n, 0u); // an empty data chunk
    EXPECT_EQ(file.Write(1, &byte, &n), CO_E_NOTINITIALIZED);
}

// Catches a data chunk that the file cuts short being read as if complete.
TEST_F(WaveFileTest, ReadOfATruncatedDataChunkFails) {
    std::vector<uint8_t> file = Riff({{"fmt ", kPcmFmt}, {"data", {1, 2, 3, 4, 5, 6}}});
    // The chunk still claims 6 bytes while the file holds 4 of them. Open accepts this and GetSize
    // reports the claim; the read fails, yet its count tells that 4 bytes arrived.
    file.resize(file.size() - 2);
    fs::path path = dir / "cut.wav";
    WriteAll(path, file);
    CWaveFile reader;
    ASSERT_EQ(reader.Open(path, nullptr, WAVEFILE_READ), S_OK);
    EXPECT_EQ(reader.GetSize(), 6u);
    std::vector<uint8_t> data(6);
    uint32_t got = 0;
    EXPECT_EQ(reader.Read(data.data(), 6, &got), E_FAIL);
    EXPECT_EQ(got, 4u);
}
