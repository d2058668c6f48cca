#include "client/video/FullScreen.h"
#include "client/video/FullScreenList.h"
#include "client/video/LayoutInfo.h"
#include "client/view/tests/DeskFixture.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QScreen>
#include <qpa/qplatformnativeinterface.h>

#include <gtest/gtest.h>

namespace {

// The offscreen platform's screen set, changed while the program runs as a
// monitor is plugged in or out; restored at the end.
class OffscreenScreens {
public:
    OffscreenScreens() {
        QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
        m_set = reinterpret_cast<SetFn>(native->nativeResourceForIntegration("setConfiguration"));
        m_get = reinterpret_cast<GetFn>(native->nativeResourceForIntegration("configuration"));
        if (m_get) {
            m_saved = m_get(native);
        }
    }
    ~OffscreenScreens() {
        if (m_set) {
            m_set(m_saved, QGuiApplication::platformNativeInterface());
        }
    }
    bool Available() const { return m_set && m_get; }
    // The first screen keeps the platform's default name, so the primary one stays.
    void Set(bool withSecond) {
        QJsonArray screens{QJsonObject{{"name", ""}, {"x", 0}, {"y", 0}, {"width", 800}, {"height", 600}}};
        if (withSecond) {
            screens.append(QJsonObject{{"name", "second"}, {"x", 800}, {"y", 0}, {"width", 640}, {"height", 480}});
        }
        QJsonObject config = m_saved;
        config["screens"] = screens;
        m_set(config, QGuiApplication::platformNativeInterface());
    }

private:
    using SetFn = void (*)(const QJsonObject&, QPlatformNativeInterface*);
    using GetFn = QJsonObject (*)(QPlatformNativeInterface*);
    SetFn m_set = nullptr;
    GetFn m_get = nullptr;
    QJsonObject m_saved;
};

class DeskScreensTest : public desktest::DeskFixture {};

// Where each full-screen window is, by monitor number.
std::vector<QRect> Windows(const CFullScreenList& list) {
    std::vector<QRect> placed;
    for (int n = 1; n <= list.GetCount(); ++n) {
        placed.push_back(list.GetWindow(n)->geometry());
    }
    return placed;
}

} // namespace

// Catches a monitor plugged in while the desk runs that gets no full-screen
// window (or one without tiles), a window left behind on a monitor that is
// gone, and a window that does not cover its monitor.
TEST_F(DeskScreensTest, FullScreenWindowsFollowScreensAddedAndRemoved) {
    OffscreenScreens screens;
    ASSERT_TRUE(screens.Available());
    screens.Set(false);
    ASSERT_EQ(QGuiApplication::screens().size(), 1);
    Start();
    CFullScreenList& list = *view->GetFullScreenList();
    const int startTiles = CLayoutInfo().GetWindowCount(9);

    struct Step {
        const char* what;
        bool second;
        std::vector<QRect> expected;
    };
    for (const Step& step : {
             Step{"at start", false, {QRect(0, 0, 800, 600)}},
             Step{"a screen plugged in", true, {QRect(0, 0, 800, 600), QRect(800, 0, 640, 480)}},
             Step{"that screen unplugged", false, {QRect(0, 0, 800, 600)}},
             Step{"plugged in again", true, {QRect(0, 0, 800, 600), QRect(800, 0, 640, 480)}},
         }) {
        SCOPED_TRACE(step.what);
        screens.Set(step.second);
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return list.GetCount() == static_cast<int>(step.expected.size()); },
                                           3000));
        ui::test::ProcessUntil([&] { return Windows(list) == step.expected; }, 3000);
        EXPECT_EQ(Windows(list), step.expected);
        for (int n = 1; n <= list.GetCount(); ++n) {
            CFullScreen* window = list.GetWindow(n);
            EXPECT_EQ(window->GetTileCount(), startTiles) << "window " << n << " has the desk's layout";
            EXPECT_EQ(window->GetMonitorNumber(), n);
            EXPECT_TRUE(window->isVisible());
        }
        // No full-screen window lives on without a screen.
        int shown = 0;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (dynamic_cast<CFullScreen*>(top) != nullptr) {
                ++shown;
                EXPECT_TRUE(QGuiApplication::screens().contains(top->screen()));
            }
        }
        EXPECT_EQ(shown, list.GetCount());
    }
}
