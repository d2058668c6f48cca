#include "client/view/MonitorAtPoint.h"

#include "client/core/Monitors.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A wide primary monitor and a second one above-right of it, with a gap.
class Monitors : public IMonitorProvider {
public:
    std::vector<MonitorInfo> EnumerateMonitors() const override {
        return {{1, {0, 0, 1920, 1080}, true}, {2, {2000, -200, 3280, 824}, false}};
    }
    uint32_t CountAttachedDisplays() const override { return 2; }
};

} // namespace

// Catches a point off every monitor given the nearest one (a drop beside the
// screens landing on a window), a monitor counted from 0, or right and
// bottom edges taken as inside.
TEST(MonitorAtPoint, NumbersTheMonitorThatHoldsThePointOnly) {
    SetMonitorProvider(std::make_shared<Monitors>());
    struct Case {
        int x;
        int y;
        HRESULT result;
        long monitor;
    };
    const Case cases[] = {
        {0, 0, S_OK, 1},       {1919, 1079, S_OK, 1},   {1920, 500, E_FAIL, 0}, {1990, 100, E_FAIL, 0},
        {2000, -200, S_OK, 2}, {3279, 823, S_OK, 2},    {3280, 0, E_FAIL, 0},   {100, 1080, E_FAIL, 0},
        {-1, 0, E_FAIL, 0},
    };
    for (const Case& c : cases) {
        long monitor = 0;
        EXPECT_EQ(GetMonitorNumberFromPoint(c.x, c.y, &monitor), c.result) << c.x << "," << c.y;
        EXPECT_EQ(monitor, c.monitor) << c.x << "," << c.y;
    }
    SetMonitorProvider(nullptr);
    long monitor = 0;
    EXPECT_EQ(GetMonitorNumberFromPoint(0, 0, &monitor), E_FAIL) << "no monitors";
}
