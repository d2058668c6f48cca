#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The packed container of connection lists: a 12-byte header (magic "qcf",
// mode, unpacked length, Adler-32 of the zlib stream) followed by the zlib
// stream, optionally scrambled with a password.
//
// The "password" scramble is kept only because other installations read and
// write it. It hides nothing: it equals an XOR with one byte, and a password
// whose characters XOR to 0 leaves the data as it was. Its real use is to
// make a container unreadable under the wrong access code.
class CZipCompressor {
public:
    static constexpr size_t kHeaderSize = 12;
    static constexpr uint8_t kModePlain = 1;
    static constexpr uint8_t kModePassword = 3;
    // Connection lists are small INI texts; a header asking for more than this
    // is refused rather than trusted with an allocation.
    static constexpr uint32_t kMaxUnpackedBytes = 16u * 1024u * 1024u;

    CZipCompressor();
    virtual ~CZipCompressor() = default;

    // Packs the file at source into a container at target. False when the
    // source cannot be opened (also when it is read-only or open elsewhere),
    // compression fails or the target cannot be written.
    bool Compress(std::string source, std::string target, std::string password);

    // Unpacks the container at source into target: 1 success; 0 a scrambled
    // container whose checksum does not match under this password; -1 any
    // other failure (target then untouched).
    int Expand(std::string source, std::string target, std::string password);

    // The same on bytes in memory, so that a caller can read the content
    // without ever writing it to a file. out is filled only on success.
    int ExpandBytes(std::span<const uint8_t> container, std::string_view password,
                    std::vector<uint8_t>& out) const;
    // Packs bytes into a container; false when zlib fails.
    bool CompressBytes(std::span<const uint8_t> data, std::string_view password,
                       std::vector<uint8_t>& container) const;

    // XORs every byte with every password character in turn (its own inverse).
    static void ScrambleWithPassword(std::span<uint8_t> data, std::string_view password);

private:
    std::string m_magic;
};
