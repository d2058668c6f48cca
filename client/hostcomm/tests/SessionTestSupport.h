#pragma once

#include "client/hostcomm/CommMedia.h"
#include "client/hostcomm/CommandCode.h"
#include "client/hostcomm/KXCommRemote.h"
#include "client/hostcomm/MainWnd.h"
#include "client/hostcomm/SessionServices.h"
#include "client/hostcomm/WindowMessages.h"
#include "client/hostcomm/tests/FakeSessionServices.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "platform/messages/MessageLoop.h"
#include "platform/messages/MessageTarget.h"
#include "tools/testhost/HostSession.h"
#include "tools/testhost/ItemWriter.h"
#include "tools/testhost/TestHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace hostcomm_test {

// The main window as sessions see it: keeps every message and the status texts
// (freeing them as the real receiver does).
class SessionMainWindow : public plat::MessageTarget {
public:
    SessionMainWindow() { hostcomm::SetMainWndTarget(GetTargetId()); }
    ~SessionMainWindow() override { hostcomm::SetMainWndTarget(plat::kNoTarget); }

    plat::LRESULT OnMessage(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override {
        if (message == WTM_STATUSTEXT) {
            const std::unique_ptr<char[]> text(reinterpret_cast<char*>(wParam));
            texts.emplace_back(text ? text.get() : "");
        }
        messages.push_back({message, wParam, lParam});
        return 0;
    }
    const plat::Message* Find(plat::UINT message) const {
        for (const plat::Message& m : messages) {
            if (m.message == message) {
                return &m;
            }
        }
        return nullptr;
    }
    bool Has(plat::UINT message) const { return Find(message) != nullptr; }
    bool HasText(const std::string& text) const {
        for (const std::string& t : texts) {
            if (t == text) {
                return true;
            }
        }
        return false;
    }

    std::vector<plat::Message> messages;
    std::vector<std::string> texts;
};

// A test thread that is the user-interface thread: a loop, the main window,
// the services double, the first camera windows, and a host on loopback.
class SessionFixture : public ::testing::Test {
protected:
    static constexpr int kWindows = 8;
    static constexpr uint32_t kMjpg = CKXCommRemote::kCodecMjpg;

    void SetUp() override {
        services = std::make_shared<FakeSessionServices>();
        SetSessionServices(services);
        for (int w = 0; w < kWindows; ++w) {
            SetVWnd(w, std::make_shared<CVWnd>(w));
        }
    }
    void TearDown() override {
        session.reset();
        // Status texts still queued are the main window's to free.
        loop.PumpPending();
        for (int w = 0; w < kWindows; ++w) {
            SetVWnd(w, nullptr);
        }
        SetSessionServices(nullptr);
    }

    // Starts a session towards the host and waits until the host has it.
    void StartSession(const std::string& user, const std::string& password, bool frameAck = false,
                      const std::string& hostName = "North") {
        session = std::make_shared<CKXCommRemote>(TRANSPORT_TCPIP, "");
        SessionEntryOptions options;
        options.hostName = hostName;
        session->SetEntryOptions(options);
        session->Start("127.0.0.1", 0, user.c_str(), password.c_str(), 0, kMjpg, 5000, 10, 0, frameAck, host.Port());
        ASSERT_TRUE(loop.RunUntil([&] { return host.ConnectionCount() > 0; }, 5000));
        ASSERT_TRUE(host.WaitForClient(5000));
    }
    bool WaitForMessage(plat::UINT message, uint32_t timeoutMs = 5000) {
        return loop.RunUntil([&] { return mainWindow.Has(message); }, timeoutMs);
    }
    std::vector<int> HostCodes() const {
        std::vector<int> codes;
        for (const testhost::HostFrame& f : host.ReceivedFrames()) {
            codes.push_back(f.Code());
        }
        return codes;
    }
    const testhost::HostFrame* LastFrameWithCode(int code) const {
        frames = host.ReceivedFrames();
        for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
            if (it->Code() == code) {
                return &*it;
            }
        }
        return nullptr;
    }
    // A session of host "North", not connected, that has had the host's system
    // information: four cameras sending MJPEG. Fed through Feed.
    void MakeFedSession() {
        session = std::make_shared<CKXCommRemote>(TRANSPORT_TCPIP, "");
        SessionEntryOptions options;
        options.hostName = "North";
        session->SetEntryOptions(options);
        testhost::ItemWriter info;
        info.Int(1, 4).Dword(310, kMjpg);
        Feed(CMD_SYSTEMINFO, info);
    }
    // Feeds one received command to the session as its engine would.
    void Feed(uint8_t code, const testhost::ItemWriter& items) {
        const std::vector<uint8_t> bytes = items.Command(code);
        session->OnReceiveCommand(nullptr, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    std::shared_ptr<CVWnd> Window(int w) const { return GetVWnd(w); }

    plat::MessageLoop loop;
    SessionMainWindow mainWindow;
    testhost::TestHost host;
    std::shared_ptr<FakeSessionServices> services;
    std::shared_ptr<CKXCommRemote> session;
    mutable std::vector<testhost::HostFrame> frames;
};

// The middle pixel of a window's live picture as its header describes it.
inline std::array<int, 3> MiddlePixel(CVWnd& window) {
    window.LockBmp("test");
    const BITMAPINFOHEADER h = window.LiveHeader();
    const size_t at = (static_cast<size_t>(h.biHeight / 2) * h.biWidth + h.biWidth / 2) * 3;
    const std::array<int, 3> bgr{window.LiveBits()[at], window.LiveBits()[at + 1], window.LiveBits()[at + 2]};
    window.UnlockBmp();
    return bgr;
}

inline bool Near(const std::array<int, 3>& bgr, int b, int g, int r) {
    return std::abs(bgr[0] - b) <= 12 && std::abs(bgr[1] - g) <= 12 && std::abs(bgr[2] - r) <= 12;
}

} // namespace hostcomm_test
