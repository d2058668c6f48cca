/*
 * Helpers for short texts: the wording of errno values, paths shortened to a pixel width, a
 * sibling file name, and 8-bit text converted to wide characters through iconv. They work on their
 * arguments alone and keep no state between calls. Shortening relies on a boundary search so that
 * a cut does not split a UTF-8 character.
 */
#include "client/core/TextUtils.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <iconv.h>

namespace {

// Position of the character boundary at or before pos.
size_t BoundaryBefore(const std::string& text, size_t pos) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so a cut there moves back to its lead
    // byte. The size check comes before the index.
    while (pos > 0 && pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) {
        --pos;
    }
    return pos;
}

} // namespace

std::string GetSystemErrorText(uint32_t errorCode) {
    char buffer[512];
    errno = 0;
    // The GNU form may return a fixed string and leave buffer untouched, so only the returned
    // pointer is read.
    const char* text = strerror_r(static_cast<int>(errorCode), buffer, sizeof(buffer));
    if (text == nullptr || strncmp(text, "Unknown error", 13) == 0) {
        return {};
    }
    std::string result;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p != '\r' && *p != '\n') {
            result += *p;
        }
    }
    return result;
}

bool CompactPathToWidth(std::string& path, int widthPx, const TextWidthFn& textWidth) {
    // Without a measuring function the path stays as it is and counts as fitting.
    if (!textWidth || textWidth(path) <= widthPx) {
        return true;
    }
    const size_t separator = path.find_last_of("/\\");
    const std::string name = separator == std::string::npos ? path : path.substr(separator);
    const std::string folder = separator == std::string::npos ? std::string() : path.substr(0, separator);

    // The longest front of text (cut at a character boundary) for which
    // make(front) fits.
    const auto shrink = [&](const std::string& text, const auto& make) -> bool {
        size_t keep = text.size();
        for (;;) {
            // Each round drops at least one byte, then any split character: for "aé" (3 bytes)
            // keep goes from 3 to 1, then 0.
            keep = keep == 0 ? 0 : BoundaryBefore(text, keep - 1);
            const std::string candidate = make(text.substr(0, keep));
            if (textWidth(candidate) <= widthPx) {
                path = candidate;
                return true;
            }
            if (keep == 0) {
                return false;
            }
        }
    };
    // Take folders out of the middle, keeping as much of the front as fits;
    // then cut the bare name itself.
    if (!folder.empty() && shrink(folder, [&](const std::string& front) { return front + "..." + name; })) {
        return true;
    }
    // name still carries its leading separator here.
    const std::string bare = separator == std::string::npos ? name : name.substr(1);
    if (shrink(bare, [](const std::string& front) { return front + "..."; })) {
        return true;
    }
    path = "...";
    return false;
}

std::string MakeSoundFileName(const std::string& path) {
    std::string sound = path;
    if (!sound.empty()) {
        sound.back() = 's';
    }
    return sound;
}

wchar_t* MultiByteToWide(wchar_t* wide, const char* text, int bufferChars, uint32_t codePage) {
    if (wide == nullptr || bufferChars <= 0) {
        return nullptr;
    }
    // Set before the later checks, so their early returns leave an empty text.
    wide[0] = L'\0';
    if (text == nullptr) {
        return nullptr;
    }
    char source[32];
    if (codePage == CP_ACP || codePage == CP_UTF8) {
        snprintf(source, sizeof(source), "UTF-8");
    } else {
        snprintf(source, sizeof(source), "CP%u", codePage);
    }
    iconv_t converter = iconv_open("WCHAR_T", source);
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return nullptr;
    }
    char* in = const_cast<char*>(text);
    size_t inLeft = strlen(text) + 1; // the NUL travels along
    char* out = reinterpret_cast<char*>(wide);
    size_t outLeft = static_cast<size_t>(bufferChars) * sizeof(wchar_t);
    const size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    // A buffer that is too small also ends here, with part of the text already written.
    if (result == static_cast<size_t>(-1) || inLeft != 0) {
        wide[0] = L'\0';
        return nullptr;
    }
    return wide;
}
