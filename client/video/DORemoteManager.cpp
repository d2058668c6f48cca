/*
 * Builds a three-button panel, labels and enables the buttons from loaded records, and turns a
 * press into a digital output trigger. CreateIfConfigured sets the order: construct, LoadOutputs,
 * show. LoadOutputs writes m_doors, and OnCommand looks the pressed control up in it.
 */
#include "client/video/DORemoteManager.h"

#include "client/core/Monitors.h"
#include "client/video/FullScreenServices.h"
#include "platform/file/FileSystem.h"
#include "ui/Button.h"
#include "ui/Layout.h"

#include <memory>

namespace {

// The primary monitor's rectangle, else the first monitor's; false when there is none.
bool DefaultMonitorRect(MonitorRect& rect) {
    bool found = false;
    MonitorInfo info;
    for (long n = 1; GetMonitorInfo(n, &info) == S_OK; ++n) {
        // The first monitor is a fallback until a primary one overwrites it: if monitor 2 is
        // primary, rect is set at n = 1 and replaced at n = 2, where the loop stops.
        if (!found || info.primary) {
            rect = info.rect;
            found = true;
        }
        if (info.primary) {
            break;
        }
    }
    return found;
}

} // namespace

CDORemoteManager::CDORemoteManager(QWidget* owner) : ui::Dialog(kTemplate, owner) {
    SetWindowText("Remote Output");
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    // Qt leaves this window out when it decides whether the last window has closed and the
    // application should quit.
    setAttribute(Qt::WA_QuitOnClose, false);
    auto* column = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);
    column->Add(AddButton(kDoor1Button, "Door"));
    column->Add(AddButton(kElevatorButton, "Elevator"));
    column->Add(AddButton(kDoor2Button, "Door"));
    ui::FixSizeToLayout(this);
    Create();
}

bool CDORemoteManager::OnInitDialog() {
    PlaceInCorner();
    return true;
}

void CDORemoteManager::PlaceInCorner() {
    MonitorRect monitor;
    if (DefaultMonitorRect(monitor)) {
        const QSize size = frameSize();
        move(monitor.right - size.width(), monitor.bottom - size.height());
    }
}

void CDORemoteManager::LoadOutputs(const std::string& path) {
    m_doors = LoadDoorOutputs(path);
    for (const DoorOutput& door : m_doors) {
        SetDlgItemText(door.controlId, door.name);
        EnableDlgItem(door.controlId, door.enabled);
    }
    // New captions can change the size the layout needs, and PlaceInCorner measures the frame, so
    // the refit comes first.
    ui::FixSizeToLayout(this);
    PlaceInCorner();
}

bool CDORemoteManager::OnCommand(int id) {
    for (const DoorOutput& door : m_doors) {
        if (door.controlId == id) {
            if (door.enabled) {
                if (const auto services = GetFullScreenServices()) {
                    services->TriggerDigitalOutput(door.output);
                }
            }
            // The id counts as handled even when the door is disabled or no services exist, so the
            // base class does not see it.
            return true;
        }
    }
    return ui::Dialog::OnCommand(id);
}

std::unique_ptr<CDORemoteManager> CDORemoteManager::CreateIfConfigured(QWidget* owner) {
    const std::string path = DoorOutputsPath();
    if (!plat::FileExists(path)) {
        return nullptr;
    }
    auto panel = std::make_unique<CDORemoteManager>(owner);
    panel->LoadOutputs(path);
    panel->show();
    return panel;
}
