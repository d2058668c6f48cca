#include "platform/disc/ChunkedSource.h"

#include "DiscTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace plat::disc {
namespace {

// Catches sectors lost or shifted where a read spans two chunks, and an end
// that drops the last sectors or reads past the data: a file source read
// through the chunked source gives back the file exactly, whatever the sector
// size and wherever the data ends.
TEST(ChunkedSource, DeliversEverySectorOnceThenTheEnd)
{
    struct Case {
        int sector;
        size_t bytes;
    };
    const Case cases[] = {
        {2048, 0},                    // nothing at all
        {2048, 2048},                 // one sector
        {2048, 256 * 1024},           // exactly one chunk
        {2048, 256 * 1024 + 2048},    // one sector beyond a chunk
        {2048, 3 * 256 * 1024 - 2048}, // short of three chunks
        {2352, 2352 * 300},           // sectors that straddle chunk ends
    };
    test::ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sector) + " x " + std::to_string(c.bytes));
        const std::string path = dir / "data";
        const std::string bytes = test::Pattern(c.bytes, static_cast<unsigned>(c.bytes + 1));
        test::WriteBytes(path, bytes);
        const int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        burn::burn_source* source = NewChunkedSource(burn::burn_fd_source_new(fd, -1, static_cast<off_t>(c.bytes)));
        ASSERT_TRUE(source);
        EXPECT_EQ(source->get_size(source), static_cast<off_t>(c.bytes));
        std::string back;
        std::string sector(static_cast<size_t>(c.sector), '\0');
        int got = 0;
        while ((got = source->read_xt(source, reinterpret_cast<unsigned char*>(sector.data()), c.sector)) > 0) {
            ASSERT_EQ(got, c.sector);
            back.append(sector, 0, static_cast<size_t>(got));
            ASSERT_LE(back.size(), c.bytes);
        }
        EXPECT_EQ(got, 0);
        EXPECT_TRUE(back == bytes);
        EXPECT_EQ(source->read_xt(source, reinterpret_cast<unsigned char*>(sector.data()), c.sector), 0);
        burn::burn_source_free(source); // and with it the file source
    }
}

} // namespace
} // namespace plat::disc
