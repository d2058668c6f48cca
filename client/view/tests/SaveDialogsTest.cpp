/*
 * Drives the archive and MP4 save dialogs without an operator: a file dialog responder plays the
 * operator's part while the dialog's widgets exist, and a message box responder records each text
 * and answers OK. The responder finds the dialog's own controls by searching the application's
 * widgets, changes or reads them, then returns a path to accept or nullopt to cancel. Both tests
 * end in a cancel, so the save calls must return no value. Observations gathered inside the
 * responder are compared after the call returns.
 */
#include "client/export/gui/PlaybackSave.h"
#include "client/recording/RecManager.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"
#include "ui/StringTable.h"
#include "ui/tests/QtTestEnvironment.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QSlider>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui {
std::string_view KXClientStringsText();
}

namespace {

// The widgets of a kind inside the file dialog that is open now.
template <class T> std::vector<T*> InOpenFileDialog() {
    // Each widget is tested by climbing its parent chain to a QFileDialog; the break adds it once
    // even if dialogs are nested. The pointers belong to the dialog, so use them only inside the
    // responder.
    std::vector<T*> found;
    for (QWidget* w : QApplication::allWidgets()) {
        auto* widget = dynamic_cast<T*>(w);
        for (QWidget* up = w; widget != nullptr && up != nullptr; up = up->parentWidget()) {
            if (qobject_cast<QFileDialog*>(up) != nullptr) {
                found.push_back(widget);
                break;
            }
        }
    }
    return found;
}

class SaveDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::test::App();
        ui::Strings().Load(ui::KXClientStringsText());
        // The lambda captures the fixture, so TearDown has to remove it before the fixture is
        // destroyed.
        ui::SetMessageBoxResponder([this](const ui::MessageBoxRequest& r) {
            boxes.push_back(r.text);
            return ui::IDOK;
        });
    }
    void TearDown() override {
        ui::SetFileDialogResponder({});
        ui::SetMessageBoxResponder({});
    }
    SaveChannels channels{{{0, "Lobby", true}, {1, "Gate", false}}};
    CRecManager manager;
    std::vector<std::string> boxes;
};

} // namespace

// Catches an archive save without a camera ticked that closes the file
// dialog and opens it again with every choice reset, instead of refusing
// the OK where the operator left it.
TEST_F(SaveDialogsTest, ArchiveWithoutACameraIsRefusedInPlace) {
    int asked = 0;
    std::vector<Qt::CheckState> seenSecondTime;
    ui::SetFileDialogResponder([&](const ui::FileDialogRequest&) -> std::optional<std::string> {
        const auto lists = InOpenFileDialog<QListWidget>();
        EXPECT_EQ(lists.size(), 1u);
        // A plain return is needed here because ASSERT macros return void and this lambda returns
        // a value; it also guards front() below.
        if (lists.size() != 1) {
            return std::nullopt;
        }
        QListWidget& cameras = *lists.front();
        // The first call unticks both cameras and accepts; the second only records what the first
        // left behind.
        if (++asked == 1) {
            for (int i = 0; i < cameras.count(); ++i) {
                cameras.item(i)->setCheckState(Qt::Unchecked);
            }
            return std::string("/tmp/none.kxa");
        }
        for (int i = 0; i < cameras.count(); ++i) {
            seenSecondTime.push_back(cameras.item(i)->checkState());
        }
        return std::nullopt; // cancelled: no export runs
    });
    EXPECT_FALSE(SaveArchiveAs(manager, 0, 60, nullptr, channels, nullptr).has_value());
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(boxes, (std::vector<std::string>{"At least one camera has to be selected for archiving."}));
    EXPECT_EQ(seenSecondTime, (std::vector<Qt::CheckState>{Qt::Unchecked, Qt::Unchecked}))
        << "the dialog stayed as the operator left it";
}

// Catches an MP4 size estimate that wraps above 4 GiB: six hours at the
// highest bit rate with sound showed "23.87 Mb".
TEST_F(SaveDialogsTest, Mp4EstimateBeyondFourGigabytes) {
    std::vector<std::string> estimates;
    ui::SetFileDialogResponder([&](const ui::FileDialogRequest&) -> std::optional<std::string> {
        const auto sliders = InOpenFileDialog<QSlider>();
        const auto combos = InOpenFileDialog<QComboBox>();
        if (sliders.size() != 1) {
            ADD_FAILURE() << "one bit-rate slider";
            return std::nullopt;
        }
        const auto estimate = [] {
            for (QLabel* label : InOpenFileDialog<QLabel>()) {
                const std::string text = label->text().toStdString();
                if (text.ends_with(" Gb") || text.ends_with(" Mb")) {
                    return text;
                }
            }
            return std::string("<none>");
        };
        estimates.push_back(estimate());
        for (QComboBox* combo : combos) {
            const int sound = combo->findText(QStringLiteral("Ch 1"));
            // findText gives -1 for a combo without this entry, so unrelated combos keep their
            // choice.
            if (sound >= 0) {
                combo->setCurrentIndex(sound);
            }
        }
        sliders.front()->setValue(6);
        // Read straight after the change with no event processing between, so the label must
        // update synchronously.
        estimates.push_back(estimate());
        return std::nullopt;
    });
    constexpr int64_t kSixHours = 6 * 3600;
    EXPECT_FALSE(SaveMP4As(manager, 0, kSixHours, nullptr, channels, nullptr, {}).has_value());
    // 21600 s x 512,000 / 8; then 21600 s x 1,536,000 / 8 + 21600 x 8000.
    EXPECT_EQ(estimates, (std::vector<std::string>{"1.29 Gb", "4.02 Gb"}));
}
