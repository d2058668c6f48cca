#pragma once

#include "player/dialogs/ViewerDisplaySettings.h"
#include "ui/PropertyPage.h"

namespace kxviewer {

// "Display": the full-screen control window, and the camera names and the
// date and time on the pictures with their corners. It edits the view's
// values; a box counts as checked only when its state is exactly 1.
class CPageNotify : public ui::PropertyPage {
public:
    static constexpr uint32_t kTemplateId = 2026;
    static constexpr int kAnchorId = 1275;
    static constexpr int kCameraNotifyId = 1182;
    static constexpr int kDateTimeNotifyId = 1183;
    static constexpr int kCameraPosId = 1184;
    static constexpr int kDateTimePosId = 1185;

    explicit CPageNotify(const display_settings::DisplayValues& values);

    // The controls' values over the given ones.
    void StoreInto(display_settings::DisplayValues& values) const;

protected:
    bool OnInitDialog() override;

private:
    display_settings::DisplayValues m_values;
};

} // namespace kxviewer
