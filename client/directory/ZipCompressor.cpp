#include "client/directory/ZipCompressor.h"

#include <zlib.h>

#include <algorithm>

#include "platform/bytes/LittleEndian.h"
#include "platform/file/File.h"
#include "platform/file/FileSystem.h"
#include "platform/file/FileException.h"
#include "platform/file/TempFile.h"

namespace {

// Largest container accepted: the longest zlib stream of kMaxUnpackedBytes
// (stored blocks) plus the header, with room to spare.
constexpr uint64_t kMaxContainerBytes = CZipCompressor::kHeaderSize + CZipCompressor::kMaxUnpackedBytes +
                                        CZipCompressor::kMaxUnpackedBytes / 8 + 4096;

// Opens the source as packing and unpacking do: read-write and exclusive, so
// that a file that is read-only or being written elsewhere is refused.
bool ReadSource(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& bytes) {
    return plat::ReadFileBytes(path, plat::File::modeReadWrite | plat::File::shareExclusive, maxBytes, bytes);
}

// One-call decompression's rules: the stream must end within limit bytes of
// output; anything else (damaged, truncated, longer) is a failure.
bool Inflate(std::span<const uint8_t> stream, uint32_t limit, std::vector<uint8_t>& out) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        return false;
    }
    constexpr size_t kStep = 64 * 1024;
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    out.clear();
    int rc = Z_OK;
    while (rc == Z_OK) {
        const size_t used = out.size();
        const size_t room = std::min<size_t>(kStep, static_cast<size_t>(limit) - used);
        // One spare byte tells a stream that runs past the limit from one that ends on it.
        out.resize(used + room + 1);
        z.next_out = out.data() + used;
        z.avail_out = static_cast<uInt>(room + 1);
        rc = inflate(&z, Z_NO_FLUSH);
        out.resize(used + (room + 1 - z.avail_out));
        if (out.size() > limit) {
            rc = Z_BUF_ERROR;
        } else if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
            rc = Z_BUF_ERROR; // input ended before the stream did
        }
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END;
}

} // namespace

CZipCompressor::CZipCompressor() : m_magic("qcf") {}

void CZipCompressor::ScrambleWithPassword(std::span<uint8_t> data, std::string_view password) {
    if (password.empty()) {
        return;
    }
    // Every character in turn, as the format defines it; the result is the
    // same as one XOR with all characters combined.
    uint8_t combined = 0;
    for (const char c : password) {
        combined ^= static_cast<uint8_t>(c);
    }
    for (uint8_t& byte : data) {
        byte ^= combined;
    }
}

bool CZipCompressor::CompressBytes(std::span<const uint8_t> data, std::string_view password,
                                   std::vector<uint8_t>& container) const {
    if (data.size() > UINT32_MAX) {
        return false;
    }
    uLongf packedLength = compressBound(static_cast<uLong>(data.size()));
    std::vector<uint8_t> out(kHeaderSize + packedLength, 0);
    if (compress(out.data() + kHeaderSize, &packedLength, data.data(), static_cast<uLong>(data.size())) !=
        Z_OK) {
        return false;
    }
    out.resize(kHeaderSize + packedLength);
    const std::span<uint8_t> stream(out.data() + kHeaderSize, packedLength);
    const uint32_t checksum =
        static_cast<uint32_t>(adler32(1, stream.data(), static_cast<uInt>(stream.size())));
    ScrambleWithPassword(stream, password);
    out[0] = static_cast<uint8_t>(m_magic[0]);
    out[1] = static_cast<uint8_t>(m_magic[1]);
    out[2] = static_cast<uint8_t>(m_magic[2]);
    out[3] = password.empty() ? kModePlain : kModePassword;
    plat::StoreU32(&out[4], static_cast<uint32_t>(data.size()));
    plat::StoreU32(&out[8], checksum);
    container = std::move(out);
    return true;
}

int CZipCompressor::ExpandBytes(std::span<const uint8_t> container, std::string_view password,
                                std::vector<uint8_t>& out) const {
    if (container.size() < kHeaderSize || container.size() > kMaxContainerBytes) {
        return -1;
    }
    if (std::string_view(reinterpret_cast<const char*>(container.data()), 3) != m_magic) {
        return -1;
    }
    const uint8_t mode = container[3];
    const uint32_t length = plat::LoadU32(&container[4]);
    const uint32_t checksum = plat::LoadU32(&container[8]);
    if (length > kMaxUnpackedBytes) {
        return -1;
    }
    std::vector<uint8_t> stream(container.begin() + kHeaderSize, container.end());
    if (mode == kModePassword) {
        ScrambleWithPassword(stream, password);
        const uint32_t actual =
            static_cast<uint32_t>(adler32(1, stream.data(), static_cast<uInt>(stream.size())));
        if (actual != checksum) {
            return 0;
        }
    }
    // Inflated in steps with the header's length as the ceiling, so a forged
    // length costs no more memory than the stream really unpacks to.
    std::vector<uint8_t> unpacked;
    if (!Inflate(stream, length, unpacked)) {
        return -1;
    }
    out = std::move(unpacked);
    return 1;
}

bool CZipCompressor::Compress(std::string source, std::string target, std::string password) {
    std::vector<uint8_t> data;
    if (!ReadSource(source, UINT32_MAX, data)) {
        return false;
    }
    std::vector<uint8_t> container;
    if (!CompressBytes(data, password, container)) {
        return false;
    }
    // Written through a private temporary file and a rename: a failed write
    // leaves the previous file, not a truncated one.
    return plat::AtomicWriteFile(target, std::span<const uint8_t>(container), 0600);
}

int CZipCompressor::Expand(std::string source, std::string target, std::string password) {
    std::vector<uint8_t> container;
    if (!ReadSource(source, kMaxContainerBytes, container)) {
        return -1;
    }
    std::vector<uint8_t> unpacked;
    const int result = ExpandBytes(container, password, unpacked);
    if (result != 1) {
        return result;
    }
    // The content holds host logins and passwords: owner-only permissions.
    return plat::AtomicWriteFile(target, std::span<const uint8_t>(unpacked), 0600) ? 1 : -1;
}
