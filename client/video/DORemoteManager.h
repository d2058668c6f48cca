#pragma once

#include "client/video/DoorOutputs.h"
#include "ui/Dialog.h"

#include <array>
#include <memory>
#include <string>

// The door and elevator panel of a full-screen window: a small tool window
// that stays on top in the lower right corner of the default monitor, with
// one button per output of "DORemote.ini" ("Door", "Door", "Elevator"). A
// press triggers the output on the single connected host through the
// full-screen services (nothing is sent to a group of hosts).
class CDORemoteManager : public ui::Dialog {
public:
    static constexpr uint32_t kTemplate = 3033;

    explicit CDORemoteManager(QWidget* owner);

    // Captions, outputs and enabled buttons from the file.
    void LoadOutputs(const std::string& path);
    const std::array<DoorOutput, 3>& Outputs() const { return m_doors; }

    // The panel of a full-screen window: made and shown when the program
    // folder holds "DORemote.ini", else none.
    static std::unique_ptr<CDORemoteManager> CreateIfConfigured(QWidget* owner);

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id) override;

private:
    void PlaceInCorner();

    std::array<DoorOutput, 3> m_doors;
};
