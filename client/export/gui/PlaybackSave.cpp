/*
 * Builds the two save dialogs for a stretch of playback, one for archives and one for MP4 files,
 * and starts the export the operator sets up in them. ChannelsOf first turns the reader's cameras
 * into the list both dialogs offer. Each dialog then adds its own option panel to a file dialog,
 * and once a path is accepted it copies the widgets into a choice, stores the path in the settings
 * for next time and hands the job to the modal export dialog. Channel numbers travel as item data,
 * because a row in a list need not equal its channel.
 */
#include "client/export/gui/PlaybackSave.h"

#include "client/core/DurationText.h"
#include "client/core/ProgramGlobals.h"
#include "client/core/Settings.h"
#include "client/core/SpecialFolders.h"
#include "client/export/ExportJob.h"
#include "client/export/ExportMP4.h"
#include "client/export/Mp4Settings.h"
#include "client/export/gui/ExportDlg.h"
#include "client/playback/RecExtract.h"
#include "platform/time/CalendarTime.h"
#include "ui/Beep.h"
#include "ui/ComboBox.h"
#include "ui/FileDialog.h"
#include "ui/Layout.h"
#include "ui/MessageBox.h"
#include "ui/StringTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QSlider>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

namespace {

constexpr const char* kLastArchivePath = "Last Archive Path";
constexpr const char* kLastMp4Path = "Last MP4 Path";
// The codec of both jobs' pictures.
constexpr uint32_t kCodecMjpg = 'm' | ('j' << 8) | ('p' << 16) | (static_cast<uint32_t>('g') << 24);

// An id that yields an empty string falls back to the built-in English text, so no label or
// message comes out blank.
std::string Text(uint32_t id, const char* fallback) {
    const std::string s = ui::Strings().Get(id);
    return s.empty() ? std::string(fallback) : s;
}

std::string StartName(int64_t from, const char* storedKey) {
    plat::SYSTEMTIME t{};
    plat::CalendarTime(static_cast<time_t>(from)).GetAsSystemTime(t);
    const std::string folder =
        playdlg::InitialSaveFolder(RegGetString(g_strSettingsKey, storedKey, ""), GetPersonalFolder());
    const std::string name = playdlg::DefaultExportName(t);
    // Without a folder the bare name is used, as joining would give "/name" and point at the root.
    return folder.empty() ? name : folder + "/" + name;
}

// Runs the export dialog on its job; beeps when it finished.
void RunExport(CExportDlg& dialog) {
    // Any other result ends silently. The result is not passed on, so both callers return their
    // choice even when the export itself was cancelled.
    if (dialog.DoModal() == ui::IDOK) {
        ui::Beep();
    }
}

} // namespace

// Unnamed channels are left out but the others keep their number: the names "A", "" and "C" give
// entries with index 0 and 2. A null reader gives an empty list.
SaveChannels ChannelsOf(CRecExtract* reader) {
    SaveChannels out;
    if (reader == nullptr) {
        return out;
    }
    const int count = std::min(reader->GetCameraCount(), kRecMaxChannels);
    for (int c = 0; c < count; ++c) {
        const char* name = reader->GetCameraName(c);
        if (name != nullptr && name[0] != '\0') {
            out.channels.push_back({c, name, reader->HasSound(c)});
        }
    }
    return out;
}

std::optional<playdlg::ArchiveChoice> SaveArchiveAs(CRecManager& manager, int64_t from, int64_t to,
                                                     CRecording* recording, const SaveChannels& channels,
                                                     QWidget* owner) {
    ui::FileDialogRequest request;
    request.open = false;
    request.defaultExtension = "kxa";
    request.filter = "Video Archive (*.kxa)|*.kxa||";
    request.fileName = StartName(from, kLastArchivePath);
    ui::FileDialog files(request);
    auto* panel = new QWidget;
    auto* form = new ui::FormLayout(panel);
    auto* cameras = new QListWidget(panel);
    for (const auto& c : channels.channels) {
        auto* item = new QListWidgetItem(QString::fromStdString(c.name), cameras);
        // The channel number is kept with the item since the row may differ from it once unnamed
        // channels are skipped.
        item->setData(Qt::UserRole, c.index);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Qt draws a check box only for an item that has a check state, so this both shows the box
        // and preselects the camera.
        item->setCheckState(Qt::Checked);
    }
    form->AddRow("Add cameras:", cameras);
    auto* sound = new QCheckBox("Add sound", panel);
    sound->setChecked(true);
    auto* split = new QCheckBox("Split into 4GB Segments", panel);
    form->AddRow(sound);
    form->AddRow(split);
    files.SetExtensionPanel(panel);
    const auto anyCamera = [cameras] {
        for (int i = 0; i < cameras->count(); ++i) {
            if (cameras->item(i)->checkState() == Qt::Checked) {
                return true;
            }
        }
        return false;
    };
    // Without a camera the OK is refused and the dialog stays as the operator left it.
    files.SetAcceptCheck([&](const std::string&) {
        if (anyCamera()) {
            return true;
        }
        ui::MessageBox(&files.Dialog(), Text(359, "At least one camera has to be selected for archiving."),
                       Text(32831, "Create Archive"), ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return false;
    });
    // The widgets are read after this returns, so the panel has to outlive the closed dialog.
    const auto path = files.DoModal(owner);
    if (!path) {
        return std::nullopt;
    }
    playdlg::ArchiveChoice choice;
    choice.path = *path;
    choice.sound = sound->isChecked();
    choice.split = split->isChecked() ? 4 : 0;
    for (int i = 0; i < cameras->count(); ++i) {
        if (cameras->item(i)->checkState() == Qt::Checked) {
            // Indexed by channel, not by row: with channels 0 and 2 listed, ticking the second row
            // sets cameras[2].
            choice.cameras[static_cast<size_t>(cameras->item(i)->data(Qt::UserRole).toInt())] = true;
        }
    }
    // Reached only after an accepted dialog, so cancelling keeps the path stored before.
    RegSetString(g_strSettingsKey, kLastArchivePath, playdlg::LastPathOf(choice.path));
    std::array<bool, kRecMaxChannels> selection{};
    // Bounded by both arrays, whose sizes are declared apart; slots not copied stay false.
    for (size_t i = 0; i < selection.size() && i < choice.cameras.size(); ++i) {
        selection[i] = choice.cameras[i];
    }
    CExportDlg dialog(recording, manager, owner);
    dialog.SetArchiveJob(choice.path, from, to, selection, choice.sound, kCodecMjpg,
                         static_cast<uint32_t>(choice.split));
    RunExport(dialog);
    return choice;
}

std::optional<playdlg::Mp4Choice> SaveMP4As(CRecManager& manager, int64_t from, int64_t to, CRecording* recording,
                                            const SaveChannels& channels, QWidget* owner,
                                            const std::function<void()>& repaintView) {
    const int64_t seconds = to - from;
    ui::FileDialogRequest request;
    request.open = false;
    request.defaultExtension = "mp4";
    request.filter = "Video File (*.mp4)|*.mp4||";
    request.fileName = StartName(from, kLastMp4Path);
    // Reads the cameras' first pictures for the size choices while the file
    // dialog is open; it outlives the dialog's widgets that use it.
    auto reader = std::make_unique<CRecExtract>(recording, manager);
    const plat::SYSTEMTIME start = ExportLocalTime(from);
    // One entry per channel looked at. A channel without a picture is stored as an empty optional,
    // so it is not read again either.
    std::map<int, std::optional<BITMAPINFOHEADER>> pictures;
    ui::FileDialog files(request);
    auto* panel = new QWidget;
    auto* form = new ui::FormLayout(panel);
    auto* camera = new QComboBox(panel);
    auto* audio = new QComboBox(panel);
    // Item data is the channel plus one, with 0 for no sound; subtracting one later gives the
    // channel or -1.
    audio->addItem(QString::fromStdString(Text(543, "No Sound")), 0);
    for (const auto& c : channels.channels) {
        camera->addItem(QString::fromStdString(c.name), c.index);
        if (c.sound) {
            audio->addItem(QString("Ch %1").arg(c.index + 1), c.index + 1);
        }
    }
    auto* rate = new QSlider(Qt::Horizontal, panel);
    rate->setRange(0, 6);
    rate->setValue(playdlg::kMp4DefaultBitRate);
    auto* estimate = new QLabel(panel);
    const auto show = [&](int position) {
        const auto bytes = playdlg::Mp4Estimate(seconds, position, audio->currentData().toInt() - 1 >= 0);
        // A negative count must not reach the unsigned cast, which would turn it into an enormous
        // size.
        estimate->setText(bytes && *bytes >= 0 ? QString::fromStdString(FormatByteSize(static_cast<uint64_t>(*bytes)))
                                               : QString("Unknown"));
    };
    // The slider got its value before it was connected, so the first text is set by hand, without
    // sound because "No Sound" is the current entry.
    estimate->setText(QString::fromStdString(FormatByteSize(
        static_cast<uint64_t>(std::max<int64_t>(0, *playdlg::Mp4Estimate(seconds, playdlg::kMp4DefaultBitRate, false))))));
    // The estimate follows the slider only, as the operator moves it.
    QObject::connect(rate, &QSlider::valueChanged, estimate, show);
    auto* size = new QComboBox(panel);
    // The rows start without text and are only renamed later, so the selected resolution survives
    // a change of camera.
    for (int index = 0; index < kMp4SizeChoices; ++index) {
        size->addItem(QString(), index);
    }
    // Each choice names the size the file gets: its width, and the height
    // that the chosen camera's picture at the start gives it.
    const auto nameSizes = [&] {
        // An empty camera list has no current data; channel 0 stands in.
        const int channel = camera->currentData().isValid() ? camera->currentData().toInt() : 0;
        auto found = pictures.find(channel);
        if (found == pictures.end()) {
            found = pictures.emplace(channel, Mp4FirstPicture(*reader, start, channel)).first;
        }
        const BITMAPINFOHEADER* picture = found->second ? &*found->second : nullptr;
        for (int index = 0; index < kMp4SizeChoices; ++index) {
            // A 704 x 576 picture makes the first choice 320x262, since 576 * 320 / 704 is about
            // 261.8. With a null picture the fixed sizes apply, here 320x240.
            const Mp4VideoSize written = Mp4OutputSize(index, picture);
            size->setItemText(index, QString("%1x%2").arg(written.width).arg(written.height));
        }
    };
    // The cameras were added before the connection exists, so the first naming needs its own call.
    nameSizes();
    const auto renaming = QObject::connect(camera, &QComboBox::currentIndexChanged, size, nameSizes);
    form->AddRow("Select Camera:", camera);
    form->AddRow("Select Audio Channel:", audio);
    form->AddRow("Bitrate:", rate);
    form->AddRow("Estimated size:", estimate);
    form->AddRow("Resolution:", size);
    files.SetExtensionPanel(panel);
    const auto path = files.DoModal(owner);
    // nameSizes dereferences the reader, so it must be cut off from the camera list before the
    // reader is destroyed.
    QObject::disconnect(renaming);
    reader.reset();
    if (!path) {
        return std::nullopt;
    }
    // The default argument is an empty function, and calling that would throw.
    if (repaintView) {
        repaintView();
    }
    playdlg::Mp4Choice choice;
    choice.path = *path;
    choice.camera = camera->currentData().isValid() ? camera->currentData().toInt() : 0;
    // "Ch 3" holds 3 and becomes channel 2; "No Sound" becomes -1.
    choice.audio = audio->currentData().toInt() - 1;
    choice.size = size->currentData().toInt();
    choice.bitRate = rate->value();
    RegSetString(g_strSettingsKey, kLastMp4Path, playdlg::LastPathOf(choice.path));
    CExportDlg dialog(recording, manager, owner);
    dialog.SetMP4Job(choice.path, from, to, choice.camera, choice.audio, choice.size, choice.bitRate);
    RunExport(dialog);
    return choice;
}
