#include "client/core/ProgramGlobals.h"
#include "client/core/Settings.h"
#include "client/video/HostInfo.h"
#include "client/video/KXOmniCameras.h"
#include "client/video/VWnd.h"
#include "client/video/VWndServices.h"
#include "client/video/VWndSession.h"
#include "client/video/tests/ViewServicesDouble.h"
#include "platform/messages/MessageLoop.h"
#include "platform/messages/MessageTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <span>
#include <unistd.h>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using vwndtest::FakeViewServices;

class FakeSession : public CVWndSession {
public:
    std::string GetHostName() const override { return "North"; }
    std::string GetUserName() const override { return "operator"; }
    bool IsLoggedIn() const override { return true; }
    uint8_t GetRecordingRight() const override { return 1; }
    bool GetCameraRecord(int n, HostCameraRecord& record) const override {
        record = HostCameraRecord{};
        record.nCameraNumber = n;
        std::snprintf(record.szCameraName, sizeof record.szCameraName, "Gate %d", n);
        record.bAssigned = 1;
        record.bEnabled = 1;
        record.bColor = 1;
        return n >= 0 && n < 64;
    }
    void SendFramesTypes() override { ++frameTypeRequests; }
    int frameTypeRequests = 0;
};

struct OmniCall {
    int32_t cx, cy, sx, sy;
    int ceiling;
};

class RecordingOmni : public IOmniDewarper {
public:
    explicit RecordingOmni(std::vector<OmniCall>* calls) : m_calls(calls) {}
    void SetParameters(int32_t cx, int32_t cy, int32_t sx, int32_t sy, int ceiling) override {
        m_calls->push_back({cx, cy, sx, sy, ceiling});
    }
    void SetViewpoint(double, double, double) override {}
    void SetPTZCommand(int, int) override {}
    void ProcessImage(const BITMAPINFOHEADER&, std::span<const uint8_t>, const BITMAPINFOHEADER&,
                      std::span<uint8_t> out) override {
        std::fill(out.begin(), out.end(), uint8_t{0xAB});
    }

private:
    std::vector<OmniCall>* m_calls;
};

class CameraWindow : public ::testing::Test {
protected:
    void SetUp() override {
        view->cameraCount = 4;
        view->fullScreen = false;
        view->onUpdate = [this](int window) { updates.push_back(window); };
        view->onRecord = [this](int window) { recorded.push_back(window); };
        SetVWndServices(view);
    }
    void TearDown() override {
        SetVWndServices(nullptr);
        SetOmniDewarperFactory(nullptr);
        RegSetBool(g_strSettingsKey, "BigFramesForFullScreen", false);
    }
    // Binds the window to camera n of `session` as the session's settings handler does.
    static void Bind(CVWnd& window, const std::shared_ptr<FakeSession>& session, int n) {
        HostCameraRecord record;
        session->GetCameraRecord(n, record);
        window.TakeCameraRecord(session, "North", record);
    }

    plat::MessageLoop loop;
    std::shared_ptr<FakeViewServices> view = std::make_shared<FakeViewServices>();
    std::vector<int> updates;
    std::vector<int> recorded;
};

} // namespace

// Catches a new window that starts bound, counted as showing something, or
// with a picture that is not blank or not of its full size.
TEST_F(CameraWindow, FreshWindowIsUnboundIdleAndBlank) {
    CVWnd window(0);
    EXPECT_EQ(window.GetHostCamera(), -1);
    EXPECT_FALSE(window.HasSession());
    EXPECT_TRUE(window.IsIdle());
    EXPECT_FALSE(window.IsDisplayed());
    EXPECT_EQ(window.GetDefaultName(), "Camera1");
    EXPECT_EQ(window.GetLiveSize(), 1013760u);
    ASSERT_TRUE(window.LockBmp("test"));
    EXPECT_TRUE(std::all_of(window.LiveBits().begin(), window.LiveBits().end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(window.LiveHeader().biWidth, 320);
    EXPECT_EQ(window.LiveHeader().biHeight, 240);
    window.UnlockBmp();
}

// Catches a window named by the wrong field for its mode: a group's windows
// without their host, an idle or unassigned window with a stale camera name,
// a playback caption shown before the recording gives a picture.
TEST_F(CameraWindow, DisplayNameFollowsModeAndState) {
    auto session = std::make_shared<FakeSession>();
    struct Case {
        const char* what;
        bool playback, group, bound, showingPlayback;
        int cameraCount;
        const char* expected;
    };
    const Case cases[] = {
        {"live, single host", false, false, true, false, 4, "Gate 2"},
        {"live, group", false, true, true, false, 4, "North - Gate 2"},
        {"live, unbound", false, true, false, false, 4, "Camera3"},
        {"live, beyond the camera count", false, false, true, false, 2, "Camera3"},
        {"playback with a picture", true, false, true, true, 4, "Hall"},
        {"playback without a picture", true, true, true, false, 4, "Camera3"},
        {"playback, beyond the camera count", true, false, true, true, 2, "Camera3"},
    };
    for (const Case& c : cases) {
        CVWnd window(2);
        if (c.bound) {
            Bind(window, session, 2);
            window.OnFrameReceived();
        }
        window.SetCaption("Hall");
        window.ModifyState([&](VWndCameraState& s) {
            s.bShowingPlayback = c.showingPlayback ? 1 : 0;
            s.bDisplayed = 1;
            s.bEnabled = 1;
        });
        view->playback = c.playback;
        view->group = c.group;
        view->cameraCount = c.cameraCount;
        EXPECT_EQ(window.GetDisplayName(), c.expected) << c.what;
    }
}

// Catches an empty caption kept empty, and a caption set again to the same
// text redrawing the window's views or the large window.
TEST_F(CameraWindow, CaptionRedrawsOnlyWhenItChanges) {
    CVWnd window(1);
    view->big = 1;
    updates.clear();
    window.SetCaption("");
    EXPECT_EQ(window.GetState().strPlaybackCaption, " ");
    EXPECT_EQ(updates, std::vector<int>{1});
    EXPECT_EQ(view->bigRedraws.load(), 1);
    window.SetCaption("");
    window.SetCaption(" ");
    EXPECT_EQ(updates, std::vector<int>{1});
    EXPECT_EQ(view->bigRedraws.load(), 1);
    view->big = 0; // another window in the large one: only this window's views
    window.SetCaption("Yard");
    EXPECT_EQ(updates, (std::vector<int>{1, 1}));
    EXPECT_EQ(view->bigRedraws.load(), 1);
}

// Catches frames of a window beyond the view's camera count being recorded,
// or frames of a shown window not being recorded.
TEST_F(CameraWindow, OnlyWindowsWithinTheCameraCountRecord) {
    auto session = std::make_shared<FakeSession>();
    CVWnd window(5);
    Bind(window, session, 5);
    view->recording = true;
    for (const int count : {4, 8}) {
        view->cameraCount = count;
        recorded.clear();
        updates.clear();
        window.OnFrameReceived();
        EXPECT_EQ(window.IsIdle(), count == 4);
        EXPECT_EQ(window.IsDisplayed(), count == 8);
        EXPECT_EQ(recorded, count == 8 ? std::vector<int>{5} : std::vector<int>{});
        EXPECT_EQ(updates, std::vector<int>{5}); // drawn either way
    }
}

// Catches ClearCamera keeping options of the old camera, forgetting the web
// port default, or losing the picture offset and gain (which stay).
TEST_F(CameraWindow, ClearCameraRestoresDefaultsButKeepsPictureAdjustment) {
    auto session = std::make_shared<FakeSession>();
    CVWnd window(1);
    Bind(window, session, 1);
    window.ModifyState([](VWndCameraState& s) {
        s.nPictureOffset = 12;
        s.nPictureGain = -3;
        s.nWebPort = 8080;
        s.strWebPassword = "x";
        s.bSendEmail = 0;
        s.bAlarmOnMotion = 0;
        s.bDewarping = 1;
    });
    window.ClearCamera();
    const VWndCameraState s = window.GetState();
    EXPECT_EQ(s.nHostCamera, -1);
    EXPECT_FALSE(window.HasSession());
    EXPECT_EQ(s.nWebPort, 80);
    EXPECT_EQ(s.strWebPassword, "");
    EXPECT_EQ(s.bSendEmail, 1);
    EXPECT_EQ(s.bAlarmOnMotion, 1);
    EXPECT_EQ(s.bDewarping, 0);
    EXPECT_EQ(s.bAssigned, 0);
    EXPECT_EQ(s.nPictureOffset, 12);
    EXPECT_EQ(s.nPictureGain, -3);
}

// Catches menu ids decoded into the wrong session or camera, or a window left
// bound to its old session when the chosen position has none.
TEST_F(CameraWindow, MenuIdsBindByPositionAndCamera) {
    auto first = std::make_shared<FakeSession>();
    auto second = std::make_shared<FakeSession>();
    view->sessions = {first, second};
    CVWnd window(0);
    window.AssignCameraFromMenu(5103);
    EXPECT_EQ(window.GetSession(), second);
    EXPECT_EQ(window.GetHostCamera(), 3);
    EXPECT_EQ(window.GetCameraName(), "Gate 3");
    EXPECT_EQ(second->frameTypeRequests, 1);
    EXPECT_EQ(view->big, 0); // layout 0: it became the large window's camera

    window.AssignCameraFromMenu(5703);
    EXPECT_FALSE(window.HasSession());
    EXPECT_EQ(window.GetHostCamera(), -1);
    EXPECT_EQ(second->frameTypeRequests, 2); // the old session is asked again
    EXPECT_EQ(first->frameTypeRequests, 0);
}

// Catches a redraw per played frame instead of one per burst.
TEST_F(CameraWindow, QueuedPlayedFramesCostOneRedraw) {
    CVWnd window(2);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(plat::PostMessage(window.GetTargetId(), WTM_PLAYFRAME));
    }
    loop.PumpPending();
    EXPECT_EQ(updates, std::vector<int>{2});
    ASSERT_TRUE(plat::PostMessage(window.GetTargetId(), WTM_PLAYFRAME));
    loop.PumpPending();
    EXPECT_EQ(updates.size(), 2u);
}

// Catches the pictures being cleared only the first time (a picture written
// after a reset showing through the next reset or a grown buffer), and the
// sixty-four windows the desk makes at start writing their two pictures byte
// by byte (128 MB resident before the first frame; half the start-up time).
TEST_F(CameraWindow, PicturesStartUntouchedAndClearEveryTime) {
    const auto residentBytes = [] {
        long pages = 0;
        long resident = 0;
        FILE* statm = std::fopen("/proc/self/statm", "r");
        if (statm != nullptr) {
            if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
                resident = 0;
            }
            std::fclose(statm);
        }
        return resident * sysconf(_SC_PAGESIZE);
    };
    const long before = residentBytes();
    std::vector<std::unique_ptr<CVWnd>> windows;
    for (int i = 0; i < 64; ++i) {
        windows.push_back(std::make_unique<CVWnd>(i));
    }
#if defined(__SANITIZE_THREAD__)
    // The thread checker's allocator and shadow memory touch every page handed out, so the
    // resident size says nothing about the pictures' own pages there.
    (void)before;
#else
    EXPECT_LT(residentBytes() - before, 48l << 20);
#endif

    CVWnd& window = *windows.front();
    const auto allAre = [](std::span<const uint8_t> bytes, uint8_t value) {
        return std::all_of(bytes.begin(), bytes.end(), [value](uint8_t b) { return b == value; });
    };
    for (uint8_t value : {uint8_t{7}, uint8_t{8}}) {
        std::fill(window.LiveBits().begin(), window.LiveBits().end(), value);
        window.Reset();
        EXPECT_TRUE(allAre(window.LiveBits(), 0)) << int(value);
    }
    std::fill(window.PlayBits().begin(), window.PlayBits().end(), uint8_t{9});
    ASSERT_TRUE(window.GrowPlayPicture(704 * 576 * 3));
    EXPECT_EQ(window.PlayBits().size(), 704u * 576u * 3u);
    EXPECT_TRUE(allAre(window.PlayBits(), 0));
    ASSERT_TRUE(window.GrowLivePicture(100));
    EXPECT_EQ(window.GetLiveSize(), 1013760u);
}

// Catches Reset clearing the playback picture too, or leaving the live one.
TEST_F(CameraWindow, ResetZeroesOnlyTheLivePicture) {
    CVWnd window(0);
    std::fill(window.LiveBits().begin(), window.LiveBits().end(), uint8_t{7});
    std::fill(window.PlayBits().begin(), window.PlayBits().end(), uint8_t{9});
    window.LiveHeader().biWidth = 704;
    window.Reset();
    EXPECT_TRUE(std::all_of(window.LiveBits().begin(), window.LiveBits().end(), [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(window.PlayBits().begin(), window.PlayBits().end(), [](uint8_t b) { return b == 9; }));
    EXPECT_EQ(window.LiveHeader().biWidth, 320);
}

// Catches the dewarped header not following "BigFramesForFullScreen", and
// bytes and header that disagree on whether a picture is dewarped.
TEST_F(CameraWindow, DewarpedPicturesFollowOneSizeRule) {
    std::vector<OmniCall> calls;
    SetOmniDewarperFactory([&calls] { return std::make_unique<RecordingOmni>(&calls); });
    struct Row {
        bool bigFrames;
        int32_t width, height;
        bool dewarped;
    };
    // 400 x 400 lies between the two thresholds: with big frames it is shown as it is.
    for (const Row& row : {Row{true, 704, 480, true}, Row{true, 400, 400, false}, Row{false, 352, 288, true},
                           Row{false, 300, 200, false}}) {
        SCOPED_TRACE(row.width);
        RegSetBool(g_strSettingsKey, "BigFramesForFullScreen", row.bigFrames);
        CVWnd window(0);
        EXPECT_EQ(window.DewarpedHeader().biWidth, row.bigFrames ? 640 : 320);
        EXPECT_EQ(window.DewarpedHeader().biSizeImage, row.bigFrames ? 921600u : 230400u);
        window.ModifyState([](VWndCameraState& s) {
            s.bOmniLens = 1;
            s.bDewarping = 1;
        });
        ASSERT_TRUE(window.LockBmp("test"));
        FillBitmapInfoHeader24(window.LiveHeader(), row.width, row.height);
        EXPECT_EQ(window.IsWarpingActive(), row.dewarped);
        const BITMAPINFOHEADER shown = window.GetDisplayBitmapInfo();
        const std::span<const uint8_t> bits = window.GetDisplayBits();
        window.UnlockBmp();
        EXPECT_EQ(shown.biWidth, row.dewarped ? window.DewarpedHeader().biWidth : row.width);
        EXPECT_EQ(bits.data() == window.LiveBits().data(), !row.dewarped);
        if (row.dewarped) {
            EXPECT_EQ(bits[0], 0xAB);
        }
    }
}

// Catches a played fisheye without lens values being set up without the
// centred circle (or with the live ceiling flag instead of the playback one).
TEST_F(CameraWindow, PlayedFisheyeWithoutLensValuesIsCentred) {
    std::vector<OmniCall> calls;
    SetOmniDewarperFactory([&calls] { return std::make_unique<RecordingOmni>(&calls); });
    view->playback = true;
    CVWnd window(0);
    window.ModifyState([](VWndCameraState& s) { s.bDewarping = 1; });
    ASSERT_TRUE(window.LockPlayBmp("test"));
    FillBitmapInfoHeader24(window.PlayHeader(), 640, 480);
    window.UnlockPlayBmp();
    window.EnsureOmniCamera();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].cx, 320);
    EXPECT_EQ(calls[0].cy, 240);
    EXPECT_EQ(calls[0].sx, 320);
    EXPECT_EQ(calls[0].sy, 240);
    EXPECT_EQ(calls[0].ceiling, window.GetPlaybackCeilingMount() ? 1 : 0);
    window.EnsureOmniCamera(); // kept, not set up again
    EXPECT_EQ(calls.size(), 1u);
}

// Catches the playback ceiling mount not kept across runs, or written by every
// window at every close although nothing changed.
TEST_F(CameraWindow, PlaybackCeilingMountIsWrittenOnlyWhenChanged) {
    RegSetBool(g_strSettingsKey, "FishLenseRemoteMountCeiling", true);
    {
        CVWnd window(0);
        EXPECT_TRUE(window.GetPlaybackCeilingMount());
        RegSetDword(g_strSettingsKey, "FishLenseRemoteMountCeiling", 0); // changed elsewhere meanwhile
    }
    EXPECT_FALSE(RegGetBool(g_strSettingsKey, "FishLenseRemoteMountCeiling", true)); // not overwritten
    {
        CVWnd window(0);
        window.SetPlaybackCeilingMount(true);
    }
    EXPECT_TRUE(RegGetBool(g_strSettingsKey, "FishLenseRemoteMountCeiling", false));
}

// Catches the live zoom kept in plain fields: the user-interface thread zooms
// while a tile's worker reads the zoom and its centre for every frame (a data
// race the thread checker reports).
TEST_F(CameraWindow, LiveZoomChangesWhileATileReadsIt) {
    CVWnd window(0);
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> seen{0};
    std::thread tile([&] {
        while (!stop.load()) {
            seen += window.m_nLiveZoom + window.m_nLiveZoomCenterX + window.m_nLiveZoomCenterY;
            ++reads;
        }
    });
    // Zooms on until the tile has been at it a while.
    for (int zoom = 1; zoom <= 400 || reads.load() < 200; ++zoom) {
        window.m_nLiveZoom = zoom % 4 + 1;
        window.m_nLiveZoomCenterX = zoom % 160;
        window.m_nLiveZoomCenterY = zoom % 120;
    }
    stop = true;
    tile.join();
    EXPECT_GE(reads.load(), 200);
}

// Catches a lens set-up run on a picture too small for a lens, a choice that
// does not become the window's lens and mount (nor reaches its dewarper), and
// a cancelled dialog that changes anything.
TEST_F(CameraWindow, LensSetupTakesTheDialogsChoice) {
    SetOmniDewarperFactory([] { return std::make_unique<CKXOmniCameras>(); });
    std::optional<OmniLensSettings> answer = OmniLensSettings{340, 280, 300, 290, 0};
    int dialogs = 0;
    SetOmniLensDialogResponder([&](const OmniLensDialogRequest& request) {
        ++dialogs;
        EXPECT_EQ(request.header.biWidth, 704);
        return answer;
    });
    CVWnd window(0);
    window.ModifyState([](VWndCameraState& s) { s.bCeilingMount = 1; });
    ASSERT_TRUE(window.LockBmp("test"));
    FillBitmapInfoHeader24(window.LiveHeader(), 320, 240);
    window.UnlockBmp();
    EXPECT_FALSE(window.OnSetupFishEyeLens());
    EXPECT_EQ(dialogs, 0);

    ASSERT_TRUE(window.GrowLivePicture(704 * 576 * 3));
    ASSERT_TRUE(window.LockBmp("test"));
    FillBitmapInfoHeader24(window.LiveHeader(), 704, 576);
    window.UnlockBmp();
    answer.reset();
    EXPECT_FALSE(window.OnSetupFishEyeLens());
    EXPECT_EQ(window.GetState().nLensCenterX, 0);
    answer = OmniLensSettings{340, 280, 300, 290, 0};
    EXPECT_TRUE(window.OnSetupFishEyeLens());
    const VWndCameraState state = window.GetState();
    EXPECT_EQ(state.nLensCenterX, 340);
    EXPECT_EQ(state.nLensCenterY, 280);
    EXPECT_EQ(state.nLensSizeX, 300);
    EXPECT_EQ(state.nLensSizeY, 290);
    EXPECT_EQ(state.bCeilingMount, 0);
    EXPECT_FALSE(window.GetPlaybackCeilingMount());
    EXPECT_FALSE(RegGetBool(g_strSettingsKey, "FishLenseRemoteMountCeiling", true));
    EXPECT_EQ(dialogs, 2);
    SetOmniLensDialogResponder(nullptr);
    SetOmniDewarperFactory(nullptr);
}
