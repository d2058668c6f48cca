#include <cerrno>

#include <gtest/gtest.h>

#include "client/core/TextUtils.h"

namespace {

// One pixel per byte: widths are easy to reason about.
int ByteWidth(std::string_view text) {
    return static_cast<int>(text.size());
}

// Catches an elision that drops the file name first, exceeds the width, or
// changes a path that already fits.
TEST(TextUtils, CompactPathKeepsTheNameAndFitsTheWidth) {
    const struct {
        const char* path;
        int width;
        const char* expected;
    } cases[] = {
        {"C:\\Recordings\\Cam1\\file.kxr", 40, "C:\\Recordings\\Cam1\\file.kxr"},
        {"C:\\Recordings\\Cam1\\file.kxr", 20, "C:\\Recor...\\file.kxr"},
        {"/home/op/Documents/archive.kxa", 18, "/ho.../archive.kxa"},
        {"C:\\a\\verylongfilename.kxr", 12, "verylongf..."},
        {"C:\\a\\b.kxr", 2, "..."},
    };
    for (const auto& c : cases) {
        std::string path = c.path;
        const bool fits = CompactPathToWidth(path, c.width, ByteWidth);
        EXPECT_EQ(path, c.expected) << c.path << " in " << c.width;
        EXPECT_EQ(fits, static_cast<int>(path.size()) <= c.width);
    }
}

// Catches a sound name that replaces more than the last character.
TEST(TextUtils, SoundFileNameReplacesTheLastCharacter) {
    EXPECT_EQ(MakeSoundFileName("/rec/cam01.kxr"), "/rec/cam01.kxs");
    EXPECT_EQ(MakeSoundFileName("C:\\REC\\A.KXR"), "C:\\REC\\A.KXs");
    EXPECT_EQ(MakeSoundFileName(""), "");
}

// Catches system texts with line ends or placeholder texts for unknown codes.
TEST(TextUtils, SystemErrorTexts) {
    EXPECT_EQ(GetSystemErrorText(ENOENT), "No such file or directory");
    EXPECT_EQ(GetSystemErrorText(999999), "");
}

// Catches a conversion that ignores the code page, overruns the buffer, or
// leaves stale text behind after a failure.
TEST(TextUtils, MultiByteToWideConvertsByCodePage) {
    wchar_t wide[8];
    EXPECT_EQ(MultiByteToWide(wide, "caf\xC3\xA9", 8, CP_ACP), wide);
    EXPECT_EQ(std::wstring(wide), L"caf\u00e9");
    EXPECT_EQ(MultiByteToWide(wide, "caf\xE9", 8, 1252), wide);
    EXPECT_EQ(std::wstring(wide), L"caf\u00e9");

    wchar_t small[4] = {L'x', L'x', L'x', L'x'};
    EXPECT_EQ(MultiByteToWide(small, "toolong", 4, CP_UTF8), nullptr);
    EXPECT_EQ(small[0], L'\0');
    EXPECT_EQ(MultiByteToWide(wide, nullptr, 8, CP_ACP), nullptr);
    EXPECT_EQ(MultiByteToWide(nullptr, "x", 8, CP_ACP), nullptr);
    EXPECT_EQ(MultiByteToWide(wide, "bad \xFF", 8, CP_UTF8), nullptr);
}

} // namespace
