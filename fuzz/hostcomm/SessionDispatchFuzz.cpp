// Command bodies from a host, fed to a session's receive dispatcher after a
// scripted login and set-up, as the engine hands them over. The input is a
// series of bodies, each preceded by its 16-bit little-endian length.
#include "client/hostcomm/CommMedia.h"
#include "client/hostcomm/CommandCode.h"
#include "client/hostcomm/KXCommRemote.h"
#include "client/hostcomm/SessionOwners.h"
#include "client/hostcomm/SessionServices.h"
#include "client/hostcomm/tests/FakeSessionOwners.h"
#include "client/hostcomm/tests/FakeSessionServices.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "platform/bytes/LittleEndian.h"
#include "tools/testhost/ItemWriter.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kWindows = 4;

void Feed(CKXCommRemote& session, const std::vector<uint8_t>& body) {
    session.OnReceiveCommand(nullptr, body.data(), static_cast<uint32_t>(body.size()));
}

// What stays for the whole run: the services and the camera windows.
bool SetUpOnce() {
    auto services = std::make_shared<hostcomm_test::FakeSessionServices>();
    services->cameraCount = kWindows;
    SetSessionServices(services);
    // The playback dialog and the archive wizard are open, so every handler
    // goes all the way.
    SetSessionOwners(std::make_shared<hostcomm_test::FakeSessionOwners>());
    for (int w = 0; w < kWindows; ++w) {
        SetVWnd(w, std::make_shared<CVWnd>(w));
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = SetUpOnce();
    (void)ready;

    auto session = std::make_shared<CKXCommRemote>(TRANSPORT_TCPIP, "");
    SessionEntryOptions options;
    options.hostName = "North";
    session->SetEntryOptions(options);
    std::vector<uint8_t> version = {CMD_HOSTVERSION};
    testhost::AppendDouble(version, 5.52);
    Feed(*session, version);
    Feed(*session, {CMD_LOGINACCEPTED});
    testhost::ItemWriter info;
    info.Int(1, kWindows).Dword(310, CKXCommRemote::kCodecMjpg);
    Feed(*session, info.Command(CMD_SYSTEMINFO));
    for (int k = 0; k < kWindows; ++k) {
        testhost::ItemWriter camera;
        camera.Int(7, k).Text(8, "Gate").Byte(10, 1).Byte(12, 1);
        Feed(*session, camera.Command(CMD_CAMERAINFO));
    }
    session->SendStartRemotePlayback();

    size_t at = 0;
    while (at + 2 <= size) {
        const size_t length = plat::LoadU16(data + at);
        at += 2;
        const size_t take = length < size - at ? length : size - at;
        if (take > 0) {
            session->OnReceiveCommand(nullptr, data + at, static_cast<uint32_t>(take));
            session->OnReceiveTwoPart(nullptr, data + at, static_cast<uint32_t>(take), data + at,
                                      static_cast<uint32_t>(take));
            session->OnReceiveRaw(nullptr, data + at, static_cast<uint32_t>(take));
        }
        at += take;
    }
    return 0;
}
