#include "ui/StringTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

// Catches conversions missed or invented by the format check: a changed
// type, an added or dropped argument, a '*' width (which takes an argument),
// "%%" taken for a conversion, and numbered inserts confused with widths.
TEST(StringTable, FormatConversionsCompare)
{
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {" V. %d.%d%d", " Version %d.%d%d", true},
        {"%d cameras", "%5d Kameras", true},
        {"%-8s|%ld", "%s|%ld", true},
        {"%d%%", "%d %%", true},
        {"Camera %d", "Camera %s", false},
        {"Camera %d", "Camera %d of %d", false},
        {"%d of %d", "%d", false},
        {"%s", "%*s", false},
        {"%ld", "%d", false},
        {"Done", "Fertig 100%", false},
        {"between %1 and %2.", "zwischen %1 und %2.", true},
        {"between %1 and %2.", "zwischen %2 und %1.", false},
        {"%1 characters", "%1d characters", false},
        {"Plain", "Schlicht", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ui::SameConversions(c.a, c.b), c.same) << c.a << " / " << c.b;
    }
}

// Catches a language file whose text changes a format's conversions reaching
// the program (the default must show instead), and good translations or
// texts without a default being refused.
TEST(StringTable, LanguageFileThatChangesAFormatIsRefused)
{
    ui::StringTable table;
    table.Load("396\t V. %d.%d%d\n181\tHost\n2039\tExit\n");
    const auto path = std::filesystem::temp_directory_path() / "kx-language-format-test.tsv";
    std::ofstream(path) << "396\t V. %s%n\n181\tRechner\n2039\tEnde %d\n5000\tNeu %s\n";
    ASSERT_TRUE(table.LoadLanguageFile(path.string()));
    std::filesystem::remove(path);
    EXPECT_EQ(table.Get(396), " V. %d.%d%d");
    EXPECT_EQ(table.Get(181), "Rechner");
    EXPECT_EQ(table.Get(2039), "Exit");
    EXPECT_EQ(table.Get(5000), "Neu %s");
    EXPECT_EQ(table.Refused(), (std::vector<uint32_t>{396, 2039}));

    char text[64];
    std::snprintf(text, sizeof text, table.Get(396).c_str(), 2, 1, 7);
    EXPECT_STREQ(text, " V. 2.17");
    EXPECT_EQ(table.GetFormat(396, " V. %d.%d%d"), " V. %d.%d%d");
    EXPECT_EQ(table.GetFormat(5000, "New %d"), "New %d");
    EXPECT_EQ(ui::FormatText("between %1 and %2, %3%", {"1", "65535"}), "between 1 and 65535, %3%");
}
