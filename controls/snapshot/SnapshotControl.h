#pragma once

#include "controls/snapshot/SnapshotIds.h"
#include "controls/snapshot/SnapshotManager.h"
#include "ui/DispatchControl.h"

#include <QPointer>
#include <QWidget>

#include <string>

namespace kxsnap {



// The snapshot control: keeps pictures the host hands over through the
// clipboard as files in its snapshot folder and shows them in the manager
// window. Invisible itself (a small hidden window); reports nothing back:
// bad arguments are ignored and failures end a call quietly.
// Threads: every call runs on the host's user-interface thread; no lock.
class SnapshotControl : public ui::DispatchControl<SnapshotControl> {
public:
    SnapshotControl();
    ~SnapshotControl() override;

    // --- ui::IHostedControl ---
    QWidget* Widget() override;
    void SetSite(ui::IControlSite* site) override;

    // Members, as the dispatch table calls them.
    int32_t ShowSnapshotManager(int32_t show);
    void AddShapshot(const std::string& title);
    void SetParentPath(const std::string& parent);
    int32_t IsManagerVisible() const;
    int32_t ConvertFileTo(const std::string& source, const std::string& destination, int32_t format,
                          int32_t quality, int32_t width, int32_t height);
    void ShowImageEditor(const std::string& fileName);
    int32_t SetEmbededMode(int64_t window, int32_t x, int32_t y, int32_t width, int32_t height);

    const std::string& Folder() const { return folder_; }
    SnapshotManager* Manager() const { return manager_.data(); }

private:
    void CreateManager();

    // The snapshot folder, ending in '/'.
    std::string folder_;
    QPointer<SnapshotManager> manager_;
    QPointer<QWidget> widget_;
    ui::IControlSite* site_ = nullptr;
};

} // namespace kxsnap
