#pragma once

#include "controls/snapshot/SnapshotIds.h"
#include "controls/snapshot/SnapshotManager.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/Dispatch.h"
#include "ui/ControlHost.h"

#include <QPointer>
#include <QWidget>

#include <string>

namespace kxsnap {



// The snapshot control: keeps pictures the host hands over through the
// clipboard as files in its snapshot folder and shows them in the manager
// window. Invisible itself (a small hidden window); reports nothing back:
// bad arguments are ignored and failures end a call quietly.
// Threads: every call runs on the host's user-interface thread; no lock.
class SnapshotControl : public plat::com::IDispatch,
                        public plat::com::IConnectionPointContainer,
                        public ui::IHostedControl {
public:
    SnapshotControl();
    ~SnapshotControl() override;

    HRESULT QueryInterface(const plat::com::IID& iid, void** ppv) override = 0;
    uint32_t AddRef() override = 0;
    uint32_t Release() override = 0;
    void* FindInterface(const plat::com::IID& iid);
    void FinalRelease();

    // --- IDispatch ---
    HRESULT GetIDsOfNames(std::string_view name, plat::com::DISPID* id) override;
    HRESULT Invoke(plat::com::DISPID id, uint16_t flags, std::span<const plat::com::Variant> args,
                   plat::com::Variant* result) override;
    // --- IConnectionPointContainer ---
    HRESULT FindConnectionPoint(const plat::com::IID& iid, plat::com::IConnectionPoint** point) override;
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
    plat::com::ConnectionPoint events_;
};

} // namespace kxsnap
