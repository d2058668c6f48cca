#include "client/export/gui/PlaybackSave.h"
#include "client/export/tests/ExportTestStore.h"
#include "platform/time/CalendarTime.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"
#include "ui/StringTable.h"
#include "ui/tests/QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>

#include <cstdio>
#include <filesystem>

namespace ui {
std::string_view KXClientStringsText();
}

using namespace exporttest;

namespace {

// The combo boxes inside the file dialog that is open now, in the order the
// panel holds them: camera, audio, resolution.
std::vector<QComboBox*> CombosInOpenFileDialog() {
    std::vector<QComboBox*> found;
    for (QWidget* w : QApplication::allWidgets()) {
        auto* combo = qobject_cast<QComboBox*>(w);
        for (QWidget* up = w; combo != nullptr && up != nullptr; up = up->parentWidget()) {
            if (qobject_cast<QFileDialog*>(up) != nullptr) {
                found.push_back(combo);
                break;
            }
        }
    }
    return found;
}

QComboBox* ResolutionCombo() {
    for (QComboBox* combo : CombosInOpenFileDialog()) {
        if (combo->count() == 4 && combo->itemData(0).toInt() == 0 && combo->itemText(0).startsWith("320x")) {
            return combo;
        }
    }
    return nullptr;
}

// "<width>x<height>" of the file's video stream, as ffprobe reads it.
std::string ProbedSize(const std::string& path) {
    std::string out;
    const std::string command = "ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=s=x:p=0 '" +
                                path + "' 2>/dev/null";
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) {
            out.append(buf, n);
        }
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return out;
}

int64_t Seconds(const plat::SYSTEMTIME& t) {
    return plat::CalendarTime(t).GetTime();
}

} // namespace

// Catches a resolution list that names sizes the file does not get: pictures
// of 704 x 576 offered as "320x240" were written 320 x 262. Each choice is
// exported through the dialog and the file's real size read back.
TEST(Mp4SaveDialog, ChoicesNameTheSizeTheFileGets) {
    ui::test::App();
    ui::Strings().Load(ui::KXClientStringsText());
    ui::SetMessageBoxResponder([](const ui::MessageBoxRequest&) { return ui::IDOK; });
    struct Case {
        int width, height;
        int startOffset; // seconds from the recording's start; outside it no picture is there
        std::vector<std::string> offered;
        int choice;
    };
    const Case cases[] = {
        {704, 576, 0, {"320x262", "352x288", "640x524", "704x576"}, 0},
        // Half-height field pictures get their proportions back.
        {704, 240, 0, {"320x218", "352x240", "640x436", "704x480"}, 1},
        {320, 240, 0, {"320x240", "352x264", "640x480", "704x528"}, 3},
        // No picture at the start: the fixed sizes.
        {704, 576, -3600, {"320x240", "352x240", "640x480", "704x480"}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " choice " + std::to_string(c.choice));
        Store store;
        Source s;
        s.cameras = 2;
        s.blocks = 3;
        s.width = c.width;
        s.height = c.height;
        const plat::SYSTEMTIME begin = rectest::Time(10, 0, 0);
        CRecording* recording = store.AddFile("00000001.kxr", MakeSource(s, begin));
        const std::string path = store.dir.Sub("out.mp4");
        std::vector<std::string> offered;
        ui::SetFileDialogResponder([&](const ui::FileDialogRequest&) -> std::optional<std::string> {
            QComboBox* size = ResolutionCombo();
            if (size == nullptr) {
                ADD_FAILURE() << "no resolution list";
                return std::nullopt;
            }
            for (int i = 0; i < size->count(); ++i) {
                offered.push_back(size->itemText(i).toStdString());
            }
            if (c.choice < 0) {
                return std::nullopt;
            }
            size->setCurrentIndex(c.choice);
            return path;
        });
        const int64_t from = Seconds(begin) + c.startOffset;
        const auto choice = SaveMP4As(store.manager, from, from + 2, recording,
                                      SaveChannels{{{0, "Cam 0", false}, {1, "Cam 1", false}}}, nullptr, {});
        ui::SetFileDialogResponder({});
        EXPECT_EQ(offered, c.offered);
        if (c.choice < 0) {
            continue;
        }
        ASSERT_TRUE(choice.has_value());
        EXPECT_EQ(choice->size, c.choice);
        ASSERT_TRUE(std::filesystem::exists(path));
        EXPECT_EQ(ProbedSize(path), c.offered[static_cast<size_t>(c.choice)]);
    }
    ui::SetMessageBoxResponder({});
}
