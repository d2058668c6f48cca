/*
 * Registers a googletest environment that creates one QApplication and one bridge before the tests
 * and destroys them afterwards. App and Bridge dereference that shared state, so call them only in
 * between.
 */
#include "ui/tests/QtTestEnvironment.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace ui::test {

namespace {

// QApplication keeps references to these arguments, so they must outlive it.
int g_argc = 1;
char g_arg0[] = "ui_tests";
char* g_argv[] = {g_arg0, nullptr};

struct State {
    std::unique_ptr<QApplication> app;
    std::unique_ptr<LoopBridge> bridge;
};

State& GetState()
{
    static State state;
    return state;
}

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        GetState().app = std::make_unique<QApplication>(g_argc, g_argv);
        GetState().bridge = std::make_unique<LoopBridge>();
    }
    void TearDown() override
    {
        // Reverse of creation, so the application outlives the bridge.
        GetState().bridge.reset();
        GetState().app.reset();
    }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new Environment);

} // namespace

QApplication& App()
{
    return *GetState().app;
}

LoopBridge& Bridge()
{
    return *GetState().bridge;
}

bool ProcessUntil(const std::function<bool()>& pred, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        // Checked only after pred fails, so a condition already true succeeds even with timeoutMs
        // 0.
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

} // namespace ui::test
