// The library's own AES (CBC, the index-service and password path) against nettle's AES on the
// same bytes, and the stream framing on top of it. Compare the bytes/second of each pair.
#include "nodara/crypto/AES.h"
#include "nodara/crypto/AESNetworkStream.h"

#include <benchmark/benchmark.h>
#include <nettle/aes.h>
#include <nettle/cbc.h>

#include <vector>

namespace {

// 64 KiB is exactly 4096 AES blocks of 16 bytes. Nettle's CBC calls take whole blocks only, so a
// new size here has to stay a multiple of 16.
constexpr size_t kBytes = 64 * 1024;
const uint8_t kKey[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                          0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
const uint8_t kVector[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

void LibraryCbcEncrypt(benchmark::State& state) {
    // The cipher object is built once, ahead of the timed loop, so its construction is left out of
    // the rate.
    nodaralib::AES aes(nodaralib::AES::KeySize::Bits128, kKey, nodaralib::AES::Padding::Zero,
                       nodaralib::AES::Mode::CBC, kVector);
    std::vector<uint8_t> in(kBytes, 0x5A), out(kBytes);
    for (auto _ : state) {
        aes.Crypt(in.data(), 0, static_cast<int>(kBytes), out.data(), 0);
        benchmark::DoNotOptimize(out.data());
    }
    // Each pass counts as 65536 bytes, so 1000 passes report 65,536,000 bytes. The counterpart
    // uses the same sum, which makes the two rates directly comparable.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void NettleCbcEncrypt(benchmark::State& state) {
    aes128_ctx ctx;
    aes128_set_encrypt_key(&ctx, kKey);
    std::vector<uint8_t> in(kBytes, 0x5A), out(kBytes);
    for (auto _ : state) {
        // cbc_encrypt overwrites the vector it is given with the last ciphertext block, so each
        // pass starts from a fresh copy. The 16-byte copy is timed too, but is tiny beside 64 KiB.
        uint8_t vector[16];
        std::copy(std::begin(kVector), std::end(kVector), vector);
        // The cast is needed because aes128_encrypt takes a typed context, while the CBC routine
        // wants the generic cipher signature with an untyped one.
        cbc_encrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(aes128_encrypt), AES_BLOCK_SIZE, vector,
                    kBytes, out.data(), in.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void LibraryCbcDecrypt(benchmark::State& state) {
    nodaralib::AES aes(nodaralib::AES::KeySize::Bits128, kKey, nodaralib::AES::Padding::Zero,
                       nodaralib::AES::Mode::CBC, kVector);
    // The input is filler, not the output of an earlier encryption. This measures speed alone:
    // nothing compares the decrypted bytes with an expected plaintext.
    std::vector<uint8_t> in(kBytes, 0x5A), out(kBytes);
    for (auto _ : state) {
        aes.Decrypt(in.data(), 0, static_cast<int>(kBytes), out.data(), 0);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void NettleCbcDecrypt(benchmark::State& state) {
    aes128_ctx ctx;
    // Decryption has its own key schedule in nettle; one made by aes128_set_encrypt_key would give
    // wrong output here.
    aes128_set_decrypt_key(&ctx, kKey);
    std::vector<uint8_t> in(kBytes, 0x5A), out(kBytes);
    for (auto _ : state) {
        // cbc_decrypt also changes the vector, leaving the last ciphertext block in it, hence the
        // new copy for each pass.
        uint8_t vector[16];
        std::copy(std::begin(kVector), std::end(kVector), vector);
        cbc_decrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(aes128_decrypt), AES_BLOCK_SIZE, vector,
                    kBytes, out.data(), in.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

// Framing, encrypting, decrypting and reading back through two streams; the spare pool keeps
// this free of allocations once warm.
void StreamRoundTrip(benchmark::State& state) {
    // Both streams get the same key, mode and vector, and both live across all passes. Every pass
    // has to move its data right through, or leftovers would pile up in a stream and be mixed into
    // the next pass.
    nodaralib::AESNetworkStream sender(nodaralib::AES::KeySize::Bits128, kKey, nodaralib::AES::Mode::CBC,
                                       kVector);
    nodaralib::AESNetworkStream receiver(nodaralib::AES::KeySize::Bits128, kKey, nodaralib::AES::Mode::CBC,
                                         kVector);
    // The wire buffer leaves room for what framing and padding add: 65536 + 256 + 64 = 65856
    // bytes.
    std::vector<uint8_t> plain(kBytes, 0x5A), wire(kBytes + kBytes / 256 + 64), back(kBytes);
    for (auto _ : state) {
        sender.WriteForCrypt(plain.data(), 0, static_cast<int>(kBytes));
        // The encrypted form may differ in length from the plaintext, so the receiver is handed
        // the n bytes actually read, not the size of the buffer.
        const int n = sender.ReadCrypted(wire.data(), 0, static_cast<int>(wire.size()));
        receiver.WriteForDeCrypt(wire.data(), 0, n);
        benchmark::DoNotOptimize(receiver.ReadDeCrypted(back.data(), 0, static_cast<int>(kBytes)));
    }
    // Only the plaintext is counted, and once per pass, although it is both encrypted and
    // decrypted. The figure is therefore a round-trip rate, not one to set beside a single
    // direction above.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

} // namespace

BENCHMARK(LibraryCbcEncrypt);
BENCHMARK(NettleCbcEncrypt);
BENCHMARK(LibraryCbcDecrypt);
BENCHMARK(NettleCbcDecrypt);
BENCHMARK(StreamRoundTrip);
