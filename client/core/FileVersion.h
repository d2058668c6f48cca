#pragma once

#include <cstdint>
#include <string>

// The four numbers of a module's file version. A null module means the
// running program, whose version is fixed when it is built; other modules
// carry no version here, so the answer for them is false. The outputs are
// untouched when the answer is false.
bool GetFileVersion(uint16_t& major, uint16_t& minor, uint16_t& build, uint16_t& revision,
                    const void* module = nullptr);

// Full path of the version list the update client writes.
std::string GetVersionListPath();

// True when the version list names a version newer than the running program.
bool IsNewerVersionListed();

// The same test against a given list file and running version: a line that
// begins with a digit names M.N; M is compared with the major number and N
// (every later character taken as a digit) with minor * 10 + build. The first
// line that is newer answers true.
bool IsNewerVersionListed(const std::string& listFilePath, uint16_t major, uint16_t minor, uint16_t build);
