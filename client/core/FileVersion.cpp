#include "client/core/FileVersion.h"

#include <cstdio>
#include <cstring>

#include "client/core/SpecialFolders.h"

#ifndef KX_FILE_VERSION_MAJOR
#error "the build sets the program's file version (KX_FILE_VERSION_*)"
#endif

bool GetFileVersion(uint16_t& major, uint16_t& minor, uint16_t& build, uint16_t& revision,
                    const void* module) {
    // Only the running program carries a version: it is fixed at build time.
    if (module != nullptr) {
        return false;
    }
    major = KX_FILE_VERSION_MAJOR;
    minor = KX_FILE_VERSION_MINOR;
    build = KX_FILE_VERSION_BUILD;
    revision = KX_FILE_VERSION_REVISION;
    return true;
}

std::string GetVersionListPath() {
    return GetRootDriveFolder() + "KXVersions.txt";
}

bool IsNewerVersionListed() {
    uint16_t major = 0;
    uint16_t minor = 0;
    uint16_t build = 0;
    uint16_t revision = 0;
    if (!GetFileVersion(major, minor, build, revision)) {
        return false;
    }
    return IsNewerVersionListed(GetVersionListPath(), major, minor, build);
}

bool IsNewerVersionListed(const std::string& listFilePath, uint16_t major, uint16_t minor, uint16_t build) {
    FILE* file = fopen(listFilePath.c_str(), "r");
    if (file == nullptr) {
        return false;
    }
    const int32_t runningMajor = major;
    const int32_t runningMinorBuild = minor * 10 + build;
    bool newer = false;
    char line[512];
    while (!newer && fgets(line, sizeof(line), file) != nullptr) {
        if (line[0] < '0' || line[0] > '9') {
            continue; // a note, shown by the update dialog
        }
        // Only a real line end is dropped: a last line without one keeps its
        // last digit.
        size_t length = strlen(line);
        if (length > 0 && line[length - 1] == '\n') {
            --length;
        }
        if (length > 0 && line[length - 1] == '\r') {
            --length;
        }
        // Every character after the start counts as a digit, as the update
        // server's list has always been read; the sums wrap like 32-bit ints.
        uint32_t numbers[2] = {0, 0};
        int part = 0;
        for (size_t i = 0; i < length; ++i) {
            if (line[i] == '.') {
                part = 1;
                continue;
            }
            numbers[part] = numbers[part] * 10 + static_cast<uint32_t>(line[i] - '0');
        }
        const auto listedMajor = static_cast<int32_t>(numbers[0]);
        const auto listedMinor = static_cast<int32_t>(numbers[1]);
        newer =
            listedMajor > runningMajor || (listedMajor == runningMajor && listedMinor > runningMinorBuild);
    }
    fclose(file);
    return newer;
}
