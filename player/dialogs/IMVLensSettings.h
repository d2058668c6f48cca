#pragma once

#include "player/ViewerRules.h"
#include "ui/Dialog.h"

#include <string>

namespace kxviewer {

// The panomorph lens of one camera window: how its dewarped view is laid out
// and how the camera hangs. OK stores both under the window's lens key;
// Cancel changes nothing.
class CIMVLensSettings : public ui::Dialog {
public:
    static constexpr uint32_t kTemplateId = 2489;
    // Radio groups, in value order (0, 1, 2).
    static constexpr int kViewSingle = 1001;
    static constexpr int kViewQuad = 1002;
    static constexpr int kViewPerimeter = 1003;
    static constexpr int kMountWall = 1011;
    static constexpr int kMountCeiling = 1012;
    static constexpr int kMountGround = 1013;

    CIMVLensSettings(std::string settingsKey, int windowNumber, QWidget* parent = nullptr);

    // The lens as shown, and after OK as stored.
    const PanomorphLens& Lens() const { return m_lens; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    const std::string m_settingsKey;
    const int m_nWindow;
    PanomorphLens m_lens;
};

} // namespace kxviewer
