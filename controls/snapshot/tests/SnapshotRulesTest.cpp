#include "controls/snapshot/EditorRules.h"
#include "controls/snapshot/PictureCodecs.h"
#include "controls/snapshot/SnapshotNames.h"
#include "controls/snapshot/UndoHistory.h"
#include "ui/ScrollNotices.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace kxsnap;

namespace {

// Catches a title that escapes the snapshot folder or a name that differs
// from the one the host's titles are known by.
TEST(SnapshotNames, TitlesBecomeSafeFileNames) {
    struct Case {
        std::string title;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {"Cam 1_2024/05/01 10:00:00", "Cam 1_2024_05_01 10_00_00.kx3"},
        {"../x", ".._x.kx3"},
        {"a\\b", "a_b.kx3"},
        {"tab\there", "tab_here.kx3"},
        {"\x7f", "_.kx3"},
        {"/", "_.kx3"},
        {"", std::nullopt},
        {".", std::nullopt},
        {"..", std::nullopt},
        {std::string(251, 'a'), std::string(251, 'a') + ".kx3"},
        {std::string(252, 'a'), std::nullopt},
        {std::string(600, 'x'), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SnapshotFileName(c.title), c.name) << c.title;
        if (const auto path = SnapshotPath("/data/Thumbnails/", c.title)) {
            EXPECT_EQ(path->rfind("/data/Thumbnails/", 0), 0u);
            EXPECT_EQ(path->find('/', 17), std::string::npos) << *path;
        }
    }
}

// Catches an over-long whole path being accepted and a doubled or missing separator.
TEST(SnapshotNames, FoldersAndPathLimits) {
    EXPECT_EQ(ThumbnailsFolder("/opt/App"), "/opt/App/Thumbnails/");
    EXPECT_EQ(ThumbnailsFolder("/opt/App/"), "/opt/App/Thumbnails/");
    EXPECT_EQ(SnapshotPath("/d", "x"), "/d/x.kx3");
    const std::string folder = "/" + std::string(400, 'f') + "/";
    EXPECT_TRUE(SnapshotPath(folder, std::string(100, 'a')).has_value());
    EXPECT_FALSE(SnapshotPath(folder, std::string(120, 'a')).has_value());
    EXPECT_EQ(FolderOf("/home/op/x.jpg"), "/home/op");
    EXPECT_EQ(FolderOf("/x.jpg"), "/");
    EXPECT_EQ(FolderOf("x.jpg"), "");
}

// Catches a wrong format chosen from an export name's extension.
TEST(SnapshotNames, ExportFormatByExtension) {
    struct Case {
        const char* path;
        PictureFormat format;
    };
    const Case cases[] = {{"/a/x.bmp", PictureFormat::Bmp},     {"/a/x.JPG", PictureFormat::Jpeg},
                          {"/a/x.jpeg", PictureFormat::Jpeg},   {"/a/x.Tif", PictureFormat::Tiff},
                          {"/a/x.pcx", PictureFormat::Pcx},     {"/a/x.wmf", PictureFormat::Wmf},
                          {"/a/x.tiff", PictureFormat::Unknown}, {"/a.b/x", PictureFormat::Unknown},
                          {"/a/x.png", PictureFormat::Unknown}};
    for (const Case& c : cases) {
        EXPECT_EQ(ExportFormatOf(c.path), c.format) << c.path;
    }
    EXPECT_EQ(JpegQualityOf(2), 98);
    EXPECT_EQ(JpegQualityOf(0), 98);
    EXPECT_EQ(JpegQualityOf(50), 50);
    EXPECT_EQ(JpegQualityOf(100), 5);
    EXPECT_EQ(JpegQualityOf(-2147483647 - 1), 98);
    EXPECT_EQ(JpegQualityOf(2147483647), 5);
}

// Catches Save As dropping the typed extension, comparing it without case,
// or accepting paths over 255 characters.
TEST(SnapshotNames, SaveAsAddsTheFilterExtension) {
    struct Case {
        std::string typed;
        int filter;
        std::optional<std::string> path;
        PictureFormat format;
    };
    const Case cases[] = {{"x.jpeg", 2, "x.jpeg.jpg", PictureFormat::Jpeg},
                          {"x.jpg", 2, "x.jpg", PictureFormat::Jpeg},
                          {"x.JPG", 2, "x.JPG.jpg", PictureFormat::Jpeg},
                          {"x", 1, "x.bmp", PictureFormat::Bmp},
                          {"x.tif", 3, "x.tif", PictureFormat::Tiff},
                          {"x.bmp", 4, "x.bmp.pcx", PictureFormat::Pcx},
                          {"x", 5, std::nullopt, PictureFormat::Bmp},
                          {"x", 0, std::nullopt, PictureFormat::Bmp},
                          {std::string(251, 'a'), 1, std::string(251, 'a') + ".bmp", PictureFormat::Bmp},
                          {std::string(252, 'a'), 1, std::nullopt, PictureFormat::Bmp}};
    for (const Case& c : cases) {
        const auto target = SaveAsTargetOf(c.typed, c.filter);
        ASSERT_EQ(target.has_value(), c.path.has_value()) << c.typed << " " << c.filter;
        if (target) {
            EXPECT_EQ(target->path, *c.path);
            EXPECT_EQ(target->format, c.format);
        }
    }
}

// Catches the history keeping more than ten pictures, keeping redo states
// after a new change, or offering an undo past the oldest kept picture.
TEST(UndoHistoryRules, TenPicturesAndRedoRules) {
    UndoHistory<int> h;
    h.Reset(0);
    for (int i = 1; i <= 9; ++i) {
        h.Commit(i);
    }
    EXPECT_EQ(h.Size(), 10);
    EXPECT_EQ(h.Position(), 9);
    h.Commit(10); // the loaded picture goes
    EXPECT_EQ(h.Size(), 10);
    EXPECT_EQ(h.Position(), 9);
    EXPECT_EQ(h.At(0), 1);
    int undos = 0;
    while (const int* p = h.Undo()) {
        ++undos;
        EXPECT_EQ(*p, 10 - undos);
    }
    EXPECT_EQ(undos, 9);
    EXPECT_EQ(*h.Current(), 1);
    EXPECT_FALSE(h.CanUndo());

    UndoHistory<int> r;
    r.Reset(0);
    r.Commit(1);
    r.Commit(2);
    r.Commit(3);
    r.Undo();
    r.Undo();
    EXPECT_TRUE(r.CanRedo());
    r.Commit(7);
    EXPECT_FALSE(r.CanRedo());
    EXPECT_EQ(r.Size(), 3);
    EXPECT_EQ(*r.Undo(), 1);
    EXPECT_EQ(*r.Redo(), 7);
    EXPECT_EQ(r.Redo(), nullptr);
}

// Catches scroll codes moving past the range or moving on codes that only end a scroll.
TEST(EditorRulesTest, ScrollCodes) {
    const SliderRange gamma{1, 400, 1, 40};
    struct Case {
        int code;
        int current;
        int thumb;
        int expected;
    };
    const Case cases[] = {{ui::SB_LINERIGHT, 100, 0, 101}, {ui::SB_LINELEFT, 1, 0, 1},
                          {ui::SB_PAGERIGHT, 390, 0, 400}, {ui::SB_PAGELEFT, 100, 0, 60},
                          {ui::SB_THUMBTRACK, 100, 250, 250}, {ui::SB_THUMBTRACK, 100, 999, 400},
                          {ui::SB_LEFT, 100, 0, 1},         {ui::SB_RIGHT, 100, 0, 400},
                          {ui::SB_THUMBPOSITION, 100, 7, 100}, {ui::SB_ENDSCROLL, 100, 7, 100}};
    for (const Case& c : cases) {
        EXPECT_EQ(ScrollValue(c.code, c.current, c.thumb, gamma), c.expected) << c.code;
    }
    EXPECT_EQ(GammaText(101), " 1.01");
    EXPECT_EQ(GammaText(100), " 1.00");
    EXPECT_EQ(GammaValueOf(" 1.01", 5), 101);
    EXPECT_EQ(GammaValueOf("9", 5), 5);
    EXPECT_EQ(GammaValueOf("x", 5), 5);
}

// Catches the zoom display greying the wrong command or letting the zoom leave 10..500.
TEST(EditorRulesTest, ZoomDisplayAndColourResolution) {
    struct Case {
        int zoom;
        int shown;
        bool in;
        bool out;
        const char* text;
    };
    const Case cases[] = {{100, 100, true, true, "100%"}, {500, 500, false, true, "500%"},
                          {600, 500, false, true, "500%"}, {10, 10, true, false, "10%"},
                          {3, 10, true, false, "10%"}};
    for (const Case& c : cases) {
        const ZoomDisplay d = ZoomDisplayOf(c.zoom);
        EXPECT_EQ(d.percent, c.shown);
        EXPECT_EQ(d.zoomInEnabled, c.in) << c.zoom;
        EXPECT_EQ(d.zoomOutEnabled, c.out) << c.zoom;
        EXPECT_EQ(d.text, c.text);
    }
    EXPECT_EQ(ColorResSelectionOf(8), 0);
    EXPECT_EQ(ColorResSelectionOf(16), 1);
    EXPECT_EQ(ColorResSelectionOf(24), 2);
    EXPECT_EQ(ColorResSelectionOf(32), 2);
    EXPECT_EQ(ColorResBitsOf(1), 16);
}

Rgb24 Pattern(int w, int h) {
    Rgb24 p{w, h, {}};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Long runs, single samples and values at and above 0xC0.
            p.rgb.push_back(static_cast<uint8_t>(x < w / 2 ? 0xC7 : x * 7));
            p.rgb.push_back(static_cast<uint8_t>(y * 13));
            p.rgb.push_back(static_cast<uint8_t>((x + y) % 3 == 0 ? 0xFF : 0x10));
        }
    }
    return p;
}

// Catches PCX runs that corrupt samples (values of 0xC0 and more, odd widths,
// runs longer than 63) and BMP rows that are not padded or not bottom-up.
TEST(PictureCodecsTest, PcxRoundTripAndBmpLayout) {
    for (const auto& [w, h] : {std::pair{1, 1}, {3, 2}, {130, 5}, {704, 4}}) {
        const Rgb24 p = Pattern(w, h);
        const auto back = DecodePcx24(EncodePcx24(p));
        ASSERT_TRUE(back) << w;
        EXPECT_EQ(back->width, w);
        EXPECT_EQ(back->height, h);
        EXPECT_EQ(back->rgb, p.rgb) << w;
    }
    const Rgb24 p = Pattern(3, 2);
    const std::vector<uint8_t> bmp = EncodeBmp24(p);
    ASSERT_EQ(bmp.size(), 54u + 2 * 12);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[10], 54);
    EXPECT_EQ(bmp[18], 3);  // width
    EXPECT_EQ(bmp[22], 2);  // height, positive: bottom-up
    EXPECT_EQ(bmp[28], 24); // bits per pixel
    // The first stored row is the picture's last, in blue-green-red order.
    EXPECT_EQ(bmp[54], p.rgb[9 + 2]);
    EXPECT_EQ(bmp[56], p.rgb[9 + 0]);
    EXPECT_EQ(bmp[54 + 9], 0); // padding
    EXPECT_TRUE(EncodeBmp24(Rgb24{}).empty());
}

// Catches the PCX reader accepting broken files or allocating for sizes its data cannot fill.
TEST(PictureCodecsTest, PcxReaderRefusesBrokenFiles) {
    std::vector<uint8_t> good = EncodePcx24(Pattern(4, 4));
    auto broken = [&](auto change) {
        std::vector<uint8_t> b = good;
        change(b);
        return DecodePcx24(b).has_value();
    };
    EXPECT_FALSE(broken([](auto& b) { b.resize(b.size() - 1); }));
    EXPECT_FALSE(broken([](auto& b) { b.resize(100); }));
    EXPECT_FALSE(broken([](auto& b) { b[65] = 1; }));     // one plane
    EXPECT_FALSE(broken([](auto& b) { b[3] = 1; }));      // 1 bit per sample
    EXPECT_FALSE(broken([](auto& b) { b[66] = 2; }));     // line shorter than the width
    EXPECT_FALSE(broken([](auto& b) { b[8] = 0xFF; b[9] = 0xFF; b[10] = 0xFF; b[11] = 0xFF; })); // huge
    EXPECT_FALSE(broken([](auto& b) { b[0] = 0; }));
    EXPECT_TRUE(broken([](auto&) {}));
}

} // namespace
