#pragma once

#include "controls/taskowiz/WizardPage.h"
#include "controls/taskowiz/rules/ArchiveRules.h"

#include <vector>

class QTreeWidgetItem;

namespace ui {
class ListCtrl;
}

namespace taskowiz {

// The archive settings: cameras (one for MP4), the kind of file, sound,
// splitting, MP4 resolution and bit rate, and the file name. Next asks the
// host to write the file.
class ArchiveInfoPage final : public WizardPage {
public:
    static constexpr int kSound = 253;
    static constexpr int kCameras = 254;
    static constexpr int kFileName = 255;
    static constexpr int kBrowse = 256;
    static constexpr int kArchiveKind = 257;
    static constexpr int kMp4Kind = 258;
    static constexpr int kStartText = 262;
    static constexpr int kEndText = 263;
    static constexpr int kKindIcon = 269;
    static constexpr int kResolution = 2005;
    static constexpr int kBitRate = 2006;
    static constexpr int kSplit = 2007;
    static constexpr int kResolutionLabel = 303;
    static constexpr int kBitRateLabel = 304;

    ArchiveInfoPage();

    ArchiveKind Kind() const;
    std::vector<CameraRow> Rows() const;

protected:
    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnCommand(int id) override;
    int OnWizardNext() override;

private:
    void SwitchKind(ArchiveKind kind);
    void ApplyRows(const std::vector<CameraRow>& rows);
    void OnItemChanged(QTreeWidgetItem* item);
    void SetButtons();
    void Browse();
    std::string StoredFolder(ArchiveKind kind) const;
    void ShowTarget(const std::string& path);

    ui::ListCtrl* m_list = nullptr;
    std::string m_folder;
    // Set while the page itself changes check boxes.
    bool m_updating = false;
};

} // namespace taskowiz
