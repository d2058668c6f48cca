// Host settings (62), access settings (61), system information (28) and
// digital output settings (64) of any content, received by a logged-in
// session whose notices land in the view's host-state mirror; after each one
// the host options menu is built from the mirror. The input is a series of
// records: a selector byte (low two bits: which command; bits 4 and 5: a
// group connected, an alarm blinking), a 16-bit little-endian length, and
// that many bytes of the command after its code.
#include "client/hostcomm/CommMedia.h"
#include "client/hostcomm/CommandCode.h"
#include "client/hostcomm/KXCommRemote.h"
#include "client/hostcomm/SessionOwners.h"
#include "client/hostcomm/SessionServices.h"
#include "client/hostcomm/tests/FakeSessionServices.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "client/view/HostControlRules.h"
#include "platform/bytes/LittleEndian.h"
#include "tools/testhost/ItemWriter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr int kWindows = 4;

std::mutex g_lock;
HostStateMirror g_mirror;

// The view's side of the notices: its mirror, written as the view's services write it.
class MirrorOwners : public ISessionOwners {
public:
    void OnAlarm(int, int) override {}
    void SetViewHostSettings(const HostSettingsCopy& values) override {
        std::lock_guard lock(g_lock);
        g_mirror.settings = values;
    }
    void SetViewAccessSettings(const AccessSettingsCopy& values) override {
        std::lock_guard lock(g_lock);
        g_mirror.access = values;
    }
    void SetViewOutput(int output, uint8_t state, const std::string& name, uint8_t flag) override {
        std::lock_guard lock(g_lock);
        hostcontrol::StoreOutput(g_mirror, output, state, name, flag);
    }
    void QueuePTZCommand(int32_t, int32_t, const std::string&) override {}
    void OnAudioReceived(std::vector<uint8_t>, uint32_t) override {}
    bool WithRemotePlayback(const std::function<void(IRemotePlaybackDlg&)>&) override { return false; }
    bool WithArchiveWizard(const std::function<void(IHostRecWizard&)>&) override { return false; }
};

class MirrorServices : public hostcomm_test::FakeSessionServices {
public:
    void SetHostCounts(int cameras, int outputs) override {
        FakeSessionServices::SetHostCounts(cameras, outputs);
        std::lock_guard lock(g_lock);
        g_mirror.cameraCount = cameras;
        g_mirror.outputCount = hostcontrol::ClampOutputCount(outputs);
    }
};

void Feed(CKXCommRemote& session, const std::vector<uint8_t>& body) {
    session.OnReceiveCommand(nullptr, body.data(), static_cast<uint32_t>(body.size()));
}

bool SetUpOnce() {
    auto services = std::make_shared<MirrorServices>();
    services->cameraCount = kWindows;
    SetSessionServices(services);
    SetSessionOwners(std::make_shared<MirrorOwners>());
    for (int w = 0; w < kWindows; ++w) {
        SetVWnd(w, std::make_shared<CVWnd>(w));
    }
    return true;
}

void CheckMenu(bool group, bool alarmed) {
    HostStateMirror mirror;
    {
        std::lock_guard lock(g_lock);
        mirror = g_mirror;
    }
    if (mirror.outputCount < 0 || mirror.outputCount > HostStateMirror::kMaxOutputs) {
        std::abort();
    }
    const hostcontrol::Menu menu = hostcontrol::BuildHostMenu(mirror, group, alarmed);
    for (const hostcontrol::MenuItem& item : menu.outputs) {
        const int n = item.id - hostcontrol::kFirstOutput;
        if (n < 0 || n >= mirror.outputCount || item.text.size() > HostStateMirror::kMaxOutputNameBytes) {
            std::abort();
        }
    }
    if (group && (menu.items.size() > 1 || !menu.outputs.empty())) {
        std::abort();
    }
    (void)hostcontrol::IsHostControlAvailable(mirror, true, group, alarmed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = SetUpOnce();
    (void)ready;
    {
        std::lock_guard lock(g_lock);
        g_mirror = HostStateMirror{};
    }

    auto session = std::make_shared<CKXCommRemote>(TRANSPORT_TCPIP, "");
    SessionEntryOptions options;
    options.hostName = "North";
    session->SetEntryOptions(options);
    std::vector<uint8_t> version = {CMD_HOSTVERSION};
    testhost::AppendDouble(version, 5.52);
    Feed(*session, version);
    Feed(*session, {CMD_LOGINACCEPTED});

    constexpr std::array<uint8_t, 4> kCodes{CMD_HOSTSETTINGS, CMD_ACCESSSETTINGS, CMD_SYSTEMINFO, CMD_DIGOUTSETTINGS};
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t selector = data[at];
        const size_t length = plat::LoadU16(data + at + 1);
        at += 3;
        const size_t take = length < size - at ? length : size - at;
        std::vector<uint8_t> body;
        body.reserve(take + 1);
        body.push_back(kCodes[selector & 3]);
        body.insert(body.end(), data + at, data + at + take);
        Feed(*session, body);
        at += take;
        CheckMenu((selector & 0x10) != 0, (selector & 0x20) != 0);
    }
    return 0;
}
