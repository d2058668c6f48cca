#pragma once

#include <cstdint>
#include <string>

// The Windows profile functions over INI files on disk. Paths are used as
// given (callers form native paths). Each call reads the file anew; writes
// replace the file atomically and are serialised within the process.
namespace plat {

// Copies the value (or the default when the key is missing) into buffer,
// truncated to size - 1 characters and NUL-terminated; returns the number of
// characters copied. A null key lists the section's key names and a null
// section lists the section names, each NUL-terminated with one more NUL at
// the end (truncated lists return size - 2). A null default is "".
uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                                 uint32_t size, const std::string& path);
// The value (or default) as a string.
std::string GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                    const std::string& path);
// The default when the key is missing or empty; else the leading number with
// optional sign (0x, 0o and 0b prefixes as Windows reads them); 0 when the
// value does not start with a digit.
uint32_t GetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                              const std::string& path);

// Sets section/key to value, creating the file, section and key as needed. A
// null value deletes the key; a null key deletes the whole section. False when
// the file cannot be written (or section is null).
bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const std::string& path);
// Replaces the section's content by keysAndValues, a list of "key=value"
// strings each ending with NUL and the list ending with one more NUL; "" empties
// the section and keeps its header; null deletes the section.
bool WritePrivateProfileSection(const char* section, const char* keysAndValues, const std::string& path);

} // namespace plat
