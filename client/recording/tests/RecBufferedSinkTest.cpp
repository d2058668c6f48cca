#include "client/recording/RecBufferedSink.h"
#include "client/recording/tests/RecTestFixture.h"
#include "platform/file/File.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <numeric>

namespace {

std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> b(n);
    std::iota(b.begin(), b.end(), seed);
    return b;
}

} // namespace

// Catches bytes lost, doubled or reordered at the buffer's edges, and a header
// rewritten before the bytes under it reached the file.
TEST(RecBufferedFileSink, WritesWhatAnUnbufferedSinkWrites) {
    constexpr size_t kCapacity = 16;
    // Sizes around the capacity: fits, fills exactly, overflows, bypasses.
    const size_t sizes[] = {0, 1, 15, 16, 17, 3, 13, 40, 2, 16, 5};
    rectest::TempDir dir;
    const std::string path = dir.Sub("sink.bin");
    plat::File file(path, plat::File::modeCreate | plat::File::modeReadWrite);
    CRecBufferedFileSink sink(file, kCapacity);
    CRecMemorySink want;
    uint8_t seed = 0;
    for (size_t n : sizes) {
        const std::vector<uint8_t> head = Bytes(2, seed), body = Bytes(n, static_cast<uint8_t>(seed + 2));
        seed = static_cast<uint8_t>(seed + 17);
        if (n % 2 == 0) {
            sink.AppendRecord(head, body);
            want.AppendRecord(head, body);
        } else {
            sink.Append(body);
            want.Append(body);
        }
    }
    // A rewrite of bytes still in the buffer and of bytes already written.
    const std::vector<uint8_t> patch = Bytes(6, 200);
    for (uint64_t at : {uint64_t{3}, want.Bytes().size() - 4}) {
        sink.Overwrite(at, patch);
        want.Overwrite(at, patch);
    }
    sink.Append(Bytes(7, 99));
    want.Append(Bytes(7, 99));
    EXPECT_GT(sink.Buffered(), 0u);
    sink.Flush();
    EXPECT_EQ(sink.Buffered(), 0u);
    file.Close();
    EXPECT_EQ(rectest::ReadBytes(path), want.Bytes());
}

// Catches a write error swallowed by the buffer, or forgotten by the calls
// after it, so that a part could be completed over the bytes that were lost.
TEST(RecBufferedFileSink, AFailedWriteFailsEveryLaterCall) {
    const std::vector<uint8_t> small(10, 1), large(64, 2);
    const struct {
        const char* name;
        std::function<void(CRecBufferedFileSink&)> fail; // the call that meets the error
    } cases[] = {
        {"write out", [&](CRecBufferedFileSink& s) { s.Append(small); s.WriteOut(); }},
        {"buffer full", [&](CRecBufferedFileSink& s) { s.Append(small); s.Append(small); s.Append(small); }},
        {"larger than the buffer", [&](CRecBufferedFileSink& s) { s.Append(large); }},
        {"flush", [&](CRecBufferedFileSink& s) { s.AppendRecord(small, small); s.Flush(); }},
        {"overwrite", [&](CRecBufferedFileSink& s) { s.Append(small); s.Overwrite(0, small); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plat::File full("/dev/full", plat::File::modeWrite | plat::File::modeNoTruncate | plat::File::shareDenyNone);
        CRecBufferedFileSink sink(full, 24);
        long first = 0;
        try {
            c.fail(sink);
            ADD_FAILURE() << "no error";
        } catch (const plat::FileException& e) {
            first = e.m_lOsError;
        }
        EXPECT_EQ(first, ENOSPC);
        const std::function<void()> later[] = {
            [&] { sink.Append(std::span<const uint8_t>(small).first(1)); },
            [&] { sink.WriteOut(); },
            [&] { sink.Flush(); },
            [&] { sink.Overwrite(0, small); },
        };
        for (const auto& call : later) {
            try {
                call();
                ADD_FAILURE() << "a later call succeeded";
            } catch (const plat::FileException& e) {
                EXPECT_EQ(e.m_lOsError, ENOSPC);
            }
        }
    }
}
