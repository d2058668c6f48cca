#include "ui/ScreenMonitorProvider.h"
#include "ui/ScreenWindows.h"
#include "ui/tests/QtTestEnvironment.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <qpa/qplatformnativeinterface.h>

#include <gtest/gtest.h>

namespace {

// The offscreen platform's screen set, changed while the program runs as a
// monitor is plugged in or out.
class OffscreenScreens {
public:
    OffscreenScreens()
    {
        QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
        m_set = reinterpret_cast<SetFn>(native->nativeResourceForIntegration("setConfiguration"));
        m_get = reinterpret_cast<GetFn>(native->nativeResourceForIntegration("configuration"));
        if (m_get) {
            m_saved = m_get(native);
        }
    }
    ~OffscreenScreens()
    {
        if (m_set) {
            m_set(m_saved, QGuiApplication::platformNativeInterface());
        }
    }
    bool Available() const { return m_set && m_get; }
    // The first screen keeps the platform's default name, so the primary one stays.
    void Set(bool withSecond)
    {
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

} // namespace

// Catches a monitor without its full-screen window, a window that does not
// cover its screen, a window left behind (or freed twice) when its screen
// goes, and a screen that comes back without a window; and a monitor list
// that disagrees with the windows' order.
TEST(ScreenWindows, OneFullScreenWindowPerScreenFollowingChanges)
{
    ui::test::App();
    OffscreenScreens screens;
    ASSERT_TRUE(screens.Available());
    screens.Set(true);
    ASSERT_EQ(QGuiApplication::screens().size(), 2);

    std::vector<int> made;
    int changes = 0;
    ui::ScreenWindows windows([&](int index, QScreen*) {
        made.push_back(index);
        auto window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("fullScreen%1").arg(index));
        return window;
    });
    windows.OnChanged([&] { ++changes; });
    windows.Start();
    ASSERT_EQ(windows.Count(), 2);
    EXPECT_EQ(made, (std::vector<int>{0, 1}));
    const auto monitors = ui::ScreenMonitorProvider().EnumerateMonitors();
    ASSERT_EQ(monitors.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        QScreen* screen = QGuiApplication::screens()[i];
        QWidget* window = windows.WindowOfMonitor(i);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isFullScreen());
        EXPECT_EQ(window->screen(), screen);
        EXPECT_EQ(window->geometry(), screen->geometry());
        EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(monitors[static_cast<size_t>(i)].rect.left, screen->geometry().left());
    }
    EXPECT_EQ(windows.WindowOfMonitor(1)->geometry(), QRect(800, 0, 640, 480));

    QPointer<QWidget> second = windows.WindowOfMonitor(1);
    screens.Set(false);
    ui::test::ProcessUntil([&] { return windows.Count() == 1; }, 2000);
    EXPECT_EQ(windows.Count(), 1);
    EXPECT_TRUE(second.isNull());
    EXPECT_NE(windows.WindowOfMonitor(0), nullptr);

    screens.Set(true);
    ui::test::ProcessUntil([&] { return windows.Count() == 2; }, 2000);
    ASSERT_EQ(windows.Count(), 2);
    EXPECT_EQ(made.back(), 1);
    EXPECT_EQ(windows.WindowOfMonitor(1)->geometry(), QRect(800, 0, 640, 480));
    EXPECT_EQ(changes, 4);

    windows.Stop();
    EXPECT_EQ(windows.Count(), 0);
}
