/*
 * Stores typed values as raw registry bytes and reads them back through one or two roots. The
 * typed setters turn their value into bytes and meet in WriteValue, which opens the key for
 * writing and, if that fails, repairs the access to the store and tries once more. The getters
 * pass a small reader to ReadFromRoots, which runs it on the first root and then on the optional
 * second until one succeeds. The short forms at the end only fix the roots: the user's for
 * writing, the user's and then the machine's for reading.
 */
#include "client/core/Settings.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include <sys/stat.h>

#include "platform/bytes/LittleEndian.h"

using plat::RegKey;
using plat::RegRoot;

namespace {

// The common end of the typed setters. The key is created when absent, so a first write needs no
// preparation; false means that the key could not be opened or the value not stored.
bool WriteValue(RegRoot root, const std::string& keyPath, const char* valueName, uint32_t type,
                const uint8_t* data, uint32_t sizeBytes) {
    RegKey key = RegCreateKeyForWrite(root, keyPath);
    if (!key.IsOpen()) {
        return false;
    }
    return plat::RegSetValueEx(key, valueName, type, data, sizeBytes) == plat::ERROR_SUCCESS;
}

// Tries the first root, then the second: a key that does not open, or a
// query that fails, moves on to the next root. read answers whether the
// query succeeded.
template <typename Read>
bool ReadFromRoots(RegRoot first, const RegSecondRoot& second, const std::string& keyPath, Read&& read) {
    // The second slot is only a filler until a second root is given; count decides how many slots
    // are tried.
    RegRoot roots[2] = {first, first};
    int count = 1;
    if (second.Get().has_value()) {
        roots[count++] = *second.Get();
    }
    for (int i = 0; i < count; ++i) {
        RegKey key;
        if (plat::RegOpenKeyEx(roots[i], keyPath, key, plat::KEY_READ) != plat::ERROR_SUCCESS) {
            continue;
        }
        // True ends the search, even if the reader found a value it could not use and kept its
        // default. The next root is tried only after false.
        if (read(key)) {
            return true;
        }
    }
    return false;
}

// Reads up to sizeBytes into buffer; the number of bytes read, or -1.
long QueryBytes(const RegKey& key, const char* valueName, uint8_t* buffer, uint32_t sizeBytes) {
    // size goes in as the buffer's capacity and comes back as the number of bytes the value took.
    uint32_t size = sizeBytes;
    if (plat::RegQueryValueEx(key, valueName, nullptr, buffer, &size) != plat::ERROR_SUCCESS) {
        return -1;
    }
    return static_cast<long>(size);
}

// value is assigned only after a successful query, so a caller can preset it with its default and
// ignore the result.
bool ReadDword(RegRoot first, const RegSecondRoot& second, const std::string& keyPath, const char* valueName,
               uint32_t& value) {
    return ReadFromRoots(first, second, keyPath, [&](const RegKey& key) {
        // The zeros fill up a value shorter than 4 bytes: a single stored byte 05 reads as 5.
        uint8_t bytes[4] = {0, 0, 0, 0};
        if (QueryBytes(key, valueName, bytes, sizeof(bytes)) < 0) {
            return false;
        }
        value = plat::LoadU32(bytes);
        return true;
    });
}

// Builds the name that GrantKeyAccess takes apart again, so both must use the same two prefixes.
// LocalMachine with "A\B" becomes "MACHINE\A\B".
std::string RootObjectName(RegRoot root, const std::string& keyPath) {
    return (root == RegRoot::LocalMachine ? "MACHINE\\" : "CURRENT_USER\\") + keyPath;
}

} // namespace

// --- Keys and access ---

RegKey RegCreateKeyForWrite(RegRoot root, const std::string& keyPath) {
    RegKey key;
    // The plain attempt comes first, so file modes are touched only when the key cannot be opened
    // as things stand.
    if (plat::RegCreateKeyEx(root, keyPath, key, plat::KEY_ALL_ACCESS) == plat::ERROR_SUCCESS) {
        return key;
    }
    return RegCreateKeyWithAccess(root, keyPath);
}

RegKey RegCreateKeyWithAccess(RegRoot root, const std::string& keyPath) {
    RegKey key;
    // When the repair fails, the key goes back unopened; callers find out through IsOpen, not
    // through an error code.
    if (!GrantKeyAccess(RootObjectName(root, keyPath))) {
        return key;
    }
    if (plat::RegCreateKeyEx(root, keyPath, key, plat::KEY_ALL_ACCESS) != plat::ERROR_SUCCESS) {
        // Makes sure that a failed creation is seen as an unopened key.
        key.Close();
    }
    return key;
}

// A key is writable when its root's store file and folder are: give their
// owner back read and write access. The user's store stays private (0600);
// the machine store keeps whatever read access others had. Only the owner
// (or the administrator) may change the modes, as only they could take
// ownership of a key.
bool GrantKeyAccess(const std::string& objectName) {
    RegRoot root = RegRoot::CurrentUser;
    std::string path;
    // rfind with position 0 matches only at the start of the name. The lengths cut off are those
    // of the prefixes with their backslash: 8 for "MACHINE\" and 13 for "CURRENT_USER\". A name
    // with neither prefix is refused before a mode is changed.
    if (objectName.rfind("MACHINE\\", 0) == 0) {
        root = RegRoot::LocalMachine;
        path = objectName.substr(8);
    } else if (objectName.rfind("CURRENT_USER\\", 0) == 0) {
        path = objectName.substr(13);
    } else {
        return false;
    }
    const std::string store = plat::RegistryStorePath(root);
    const size_t slash = store.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : store.substr(0, slash);

    struct stat info {};
    // A folder that cannot be examined is passed over, while a failed chmod ends the repair. The
    // mask drops the file-type bits and keeps the other mode bits: 0550 becomes 0750.
    if (stat(folder.c_str(), &info) == 0 && chmod(folder.c_str(), (info.st_mode & 07777) | S_IRWXU) != 0) {
        return false;
    }
    // A store file that does not exist yet has no mode to mend, so this step is skipped and the
    // key repair below still runs.
    if (stat(store.c_str(), &info) == 0) {
        // For the machine store only the read bits of group and others survive: 0464 becomes 0644.
        // For the user's store 0644 becomes 0600.
        const mode_t others = root == RegRoot::CurrentUser ? 0 : (info.st_mode & (S_IRGRP | S_IROTH));
        if (chmod(store.c_str(), S_IRUSR | S_IWUSR | others) != 0) {
            return false;
        }
    }
    return plat::RegRepairKeyAccess(root, path) == plat::ERROR_SUCCESS;
}

// Adds bits for the owner only and keeps those of group and others: 0440 becomes 0640. A missing
// file is ignored, and the caller is not told whether the change worked.
void GrantEveryoneFileAccess(const std::string& filePath) {
    struct stat info {};
    if (stat(filePath.c_str(), &info) == 0) {
        chmod(filePath.c_str(), (info.st_mode & 07777) | S_IRUSR | S_IWUSR);
    }
}

// --- Root-given setters ---

bool RegSetStringEx(RegRoot root, const std::string& keyPath, const char* valueName, const char* text) {
    // This branch reports false even when the key is gone, so the result says nothing about the
    // deletion.
    if (valueName == nullptr) {
        // Delete the key; when it still has sub-keys, at least its values go.
        plat::RegDeleteKey(root, keyPath);
        {
            // Opening for writing creates the key again if the delete above removed it, which is
            // why a second delete follows. The inner block ends the handle's lifetime before that
            // delete.
            RegKey key = RegCreateKeyForWrite(root, keyPath);
            if (key.IsOpen()) {
                std::string name;
                // The index stays 0 because each deletion brings another value to the front.
                // Leaving the loop on a failed deletion matters: the same value would otherwise be
                // listed forever.
                while (plat::RegEnumValue(key, 0, name) == plat::ERROR_SUCCESS) {
                    if (plat::RegDeleteValue(key, name) != plat::ERROR_SUCCESS) {
                        break;
                    }
                }
            }
        }
        plat::RegDeleteKey(root, keyPath);
        return false;
    }
    // A null text deletes the value, whereas an empty text is stored as a value holding just the
    // NUL.
    if (text == nullptr) {
        RegKey key = RegCreateKeyForWrite(root, keyPath);
        return key.IsOpen() && plat::RegDeleteValue(key, valueName) == plat::ERROR_SUCCESS;
    }
    // The stored size counts the terminating NUL: "abc" takes 4 bytes.
    const uint32_t size = static_cast<uint32_t>(strlen(text)) + 1;
    return WriteValue(root, keyPath, valueName, plat::REG_SZ, reinterpret_cast<const uint8_t*>(text), size);
}

bool RegSetDwordEx(RegRoot root, const std::string& keyPath, const char* valueName, uint32_t value) {
    uint8_t bytes[4];
    // The bytes are laid down in little-endian order whatever the processor: 258 is stored as 02
    // 01 00 00. ReadDword reverses this.
    plat::StoreU32(bytes, value);
    return WriteValue(root, keyPath, valueName, plat::REG_DWORD, bytes, sizeof(bytes));
}

bool RegSetIntEx(RegRoot root, const std::string& keyPath, const char* valueName, int value) {
    // A negative number keeps its bit pattern: -1 is stored as 0xFFFFFFFF, and RegGetIntEx casts
    // it back to -1.
    return RegSetDwordEx(root, keyPath, valueName, static_cast<uint32_t>(value));
}

bool RegSetBoolEx(RegRoot root, const std::string& keyPath, const char* valueName, bool value) {
    return RegSetDwordEx(root, keyPath, valueName, value ? 1 : 0);
}

bool RegSetDoubleEx(RegRoot root, const std::string& keyPath, const char* valueName, double value) {
    // The bit pattern is stored, not a rounded text, so the same double comes back. 1.0 is
    // 0x3FF0000000000000, which ends in the bytes F0 3F.
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    uint8_t bytes[8];
    plat::StoreU64(bytes, bits);
    return WriteValue(root, keyPath, valueName, plat::REG_BINARY, bytes, sizeof(bytes));
}

bool RegSetBinaryEx(RegRoot root, const std::string& keyPath, const char* valueName, const void* data,
                    uint32_t sizeBytes) {
    // Null data is accepted with size 0, which stores an empty value; null with a size would have
    // nothing to copy from.
    if (data == nullptr && sizeBytes != 0) {
        return false;
    }
    return WriteValue(root, keyPath, valueName, plat::REG_BINARY, static_cast<const uint8_t*>(data),
                      sizeBytes);
}

// --- Root-given getters ---

std::optional<std::vector<uint8_t>> RegGetBytesEx(RegRoot first, RegSecondRoot second,
                                                  const std::string& keyPath, const char* valueName) {
    std::optional<std::vector<uint8_t>> value;
    ReadFromRoots(first, second, keyPath, [&](const RegKey& key) {
        // The first query asks only for the size, the second fetches the bytes. Both run on the
        // same open key, and a failure of either moves on to the next root.
        uint32_t size = 0;
        if (plat::RegQueryValueEx(key, valueName, nullptr, nullptr, &size) != plat::ERROR_SUCCESS) {
            return false;
        }
        // One byte more, so that even an empty value is read into a buffer
        // (a null buffer asks for the size only).
        std::vector<uint8_t> bytes(static_cast<size_t>(size) + 1, 0);
        if (plat::RegQueryValueEx(key, valueName, nullptr, bytes.data(), &size) != plat::ERROR_SUCCESS) {
            return false;
        }
        // size now holds what the second query delivered, so this drops the spare byte and leaves
        // an empty vector for an empty value.
        bytes.resize(size);
        value = std::move(bytes);
        return true;
    });
    return value;
}

std::string RegGetStringEx(RegRoot first, RegSecondRoot second, const std::string& keyPath,
                           const char* valueName, const char* defaultText) {
    const std::optional<std::vector<uint8_t>> bytes = RegGetBytesEx(first, second, keyPath, valueName);
    // The default stands in only for a value that could not be read. A stored empty text comes
    // back empty and does not turn into the default.
    if (!bytes) {
        return defaultText != nullptr ? std::string(defaultText) : std::string();
    }
    // The text ends at its first NUL.
    return std::string(bytes->begin(), std::find(bytes->begin(), bytes->end(), uint8_t{0}));
}

uint32_t RegGetDwordEx(RegRoot first, RegSecondRoot second, const std::string& keyPath, const char* valueName,
                       uint32_t defaultValue) {
    // Preset with the default, which ReadDword leaves alone when no root answers.
    uint32_t value = defaultValue;
    ReadDword(first, second, keyPath, valueName, value);
    return value;
}

int RegGetIntEx(RegRoot first, RegSecondRoot second, const std::string& keyPath, const char* valueName,
                int defaultValue) {
    // The default makes the round trip through uint32_t too, so a default of -1 comes back as -1.
    return static_cast<int>(
        RegGetDwordEx(first, second, keyPath, valueName, static_cast<uint32_t>(defaultValue)));
}

bool RegGetBoolEx(RegRoot first, RegSecondRoot second, const std::string& keyPath, const char* valueName,
                  bool defaultValue) {
    // A stored 2 counts as true, although the setter writes only 0 or 1.
    return RegGetDwordEx(first, second, keyPath, valueName, defaultValue ? 1 : 0) != 0;
}

double RegGetDoubleEx(RegRoot first, RegSecondRoot second, const std::string& keyPath, const char* valueName,
                      double defaultValue) {
    double value = defaultValue;
    ReadFromRoots(first, second, keyPath, [&](const RegKey& key) {
        uint8_t bytes[8] = {};
        const long read = QueryBytes(key, valueName, bytes, sizeof(bytes));
        if (read < 0) {
            return false;
        }
        // A shorter value counts as found: the default is returned and the second root is not
        // asked.
        if (read == 8) {
            value = std::bit_cast<double>(plat::LoadU64(bytes));
        }
        return true;
    });
    return value;
}

bool RegGetBinaryEx(RegRoot first, RegSecondRoot second, const std::string& keyPath, const char* valueName,
                    void* buffer, uint32_t sizeBytes) {
    if (buffer == nullptr) {
        return false;
    }
    return ReadFromRoots(first, second, keyPath, [&](const RegKey& key) {
        // Read aside first: a value that does not fit leaves the caller's
        // buffer as it was.
        std::vector<uint8_t> bytes(sizeBytes > 0 ? sizeBytes : 1);
        // The vector has at least one byte even when sizeBytes is 0, because a null pointer would
        // turn the query into a mere size request.
        const long read = QueryBytes(key, valueName, bytes.data(), sizeBytes);
        if (read < 0) {
            return false;
        }
        // A shorter value overwrites only the first bytes of the buffer, and the caller is not
        // told how many, so it should know the expected size or preset the rest.
        memcpy(buffer, bytes.data(), static_cast<size_t>(read));
        return true;
    });
}

// --- The user-root setters and the two-root getters ---

bool RegSetString(const std::string& keyPath, const char* valueName, const char* text) {
    // Null text and null value name keep their deleting meaning here.
    return RegSetStringEx(plat::HKEY_CURRENT_USER, keyPath, valueName, text);
}

bool RegSetString(const std::string& keyPath, const char* valueName, const std::string& text) {
    // A std::string is never null, so this overload cannot delete the value by its text. Text
    // after an embedded NUL is not stored.
    return RegSetStringEx(plat::HKEY_CURRENT_USER, keyPath, valueName, text.c_str());
}

bool RegSetDword(const std::string& keyPath, const char* valueName, uint32_t value) {
    return RegSetDwordEx(plat::HKEY_CURRENT_USER, keyPath, valueName, value);
}

bool RegSetInt(const std::string& keyPath, const char* valueName, int value) {
    return RegSetIntEx(plat::HKEY_CURRENT_USER, keyPath, valueName, value);
}

bool RegSetBool(const std::string& keyPath, const char* valueName, bool value) {
    return RegSetBoolEx(plat::HKEY_CURRENT_USER, keyPath, valueName, value);
}

bool RegSetDouble(const std::string& keyPath, const char* valueName, double value) {
    return RegSetDoubleEx(plat::HKEY_CURRENT_USER, keyPath, valueName, value);
}

bool RegSetBinary(const std::string& keyPath, const char* valueName, const void* data, uint32_t sizeBytes) {
    return RegSetBinaryEx(plat::HKEY_CURRENT_USER, keyPath, valueName, data, sizeBytes);
}

std::string RegGetString(const std::string& keyPath, const char* valueName, const char* defaultText) {
    // A value under the user's root hides the machine's value of the same name; the machine's acts
    // as a shared preset until the user has one.
    return RegGetStringEx(plat::HKEY_CURRENT_USER, plat::HKEY_LOCAL_MACHINE, keyPath, valueName, defaultText);
}

uint32_t RegGetDword(const std::string& keyPath, const char* valueName, uint32_t defaultValue) {
    return RegGetDwordEx(plat::HKEY_CURRENT_USER, plat::HKEY_LOCAL_MACHINE, keyPath, valueName, defaultValue);
}

int RegGetInt(const std::string& keyPath, const char* valueName, int defaultValue) {
    return RegGetIntEx(plat::HKEY_CURRENT_USER, plat::HKEY_LOCAL_MACHINE, keyPath, valueName, defaultValue);
}

double RegGetDouble(const std::string& keyPath, const char* valueName, double defaultValue) {
    return RegGetDoubleEx(plat::HKEY_CURRENT_USER, plat::HKEY_LOCAL_MACHINE, keyPath, valueName,
                          defaultValue);
}

bool RegGetBool(const std::string& keyPath, const char* valueName, bool defaultValue) {
    return RegGetBoolEx(plat::HKEY_CURRENT_USER, plat::HKEY_LOCAL_MACHINE, keyPath, valueName, defaultValue);
}

bool RegGetBinary(const std::string& keyPath, const char* valueName, void* buffer, uint32_t sizeBytes) {
    // The two roots are not merged: the bytes come from the first root whose value fits.
    return RegGetBinaryEx(plat::HKEY_CURRENT_USER, plat::HKEY_LOCAL_MACHINE, keyPath, valueName, buffer,
                          sizeBytes);
}
