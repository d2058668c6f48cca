#pragma once

// Scratch folders, files and read-back of written images for the disc tests:
// images are checked with the system's own ISO tools, not with our code.

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace plat::disc::test {

class ScratchDir {
public:
    ScratchDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kx-disc-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~ScratchDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Deterministic, non-repeating content, so a shifted or truncated copy shows.
inline std::string Pattern(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = static_cast<char>(x);
    }
    return bytes;
}

inline std::string Run(const std::string& command, int* status = nullptr)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer{};
        size_t n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            out.append(buffer.data(), n);
        const int rc = ::pclose(pipe);
        if (status)
            *status = rc;
    }
    return out;
}

// One file's bytes from the image through its Joliet and Rock Ridge names.
inline std::string IsoInfoFile(const std::string& iso, const std::string& path)
{
    return Run("isoinfo -R -J -i '" + iso + "' -x '" + path + "' 2>/dev/null");
}

// The image's whole tree extracted by xorriso into a folder.
inline bool XorrisoExtract(const std::string& iso, const std::string& folder)
{
    int status = -1;
    Run("xorriso -abort_on FAILURE -osirrox on -indev '" + iso + "' -extract / '" + folder + "' >/dev/null 2>&1",
        &status);
    return status == 0;
}

inline std::string VolumeId(const std::string& iso)
{
    const std::string out = Run("isoinfo -d -i '" + iso + "' 2>/dev/null");
    const std::string key = "Volume id: ";
    const size_t at = out.find(key);
    if (at == std::string::npos)
        return {};
    const size_t end = out.find('\n', at);
    return out.substr(at + key.size(), end - at - key.size());
}

} // namespace plat::disc::test
