// The keypad's rules without a window: what each host call and each user
// action raises and what it leaves on the pages.

#include "controls/ptz/CameraTypes.h"
#include "controls/ptz/DataText.h"
#include "controls/ptz/Keypad.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace kxptz;

namespace {

// A keypad whose commands and pauses are written down, in order; a pause is
// noted as the command code -1 with its length in Data.
class KeypadFixture : public ::testing::Test {
protected:
    KeypadFixture()
        : keypad([this](const Command& c) { heard.push_back(c); },
                 [this](std::chrono::milliseconds wait) { heard.push_back({-1, 0, std::to_string(wait.count())}); }) {}

    // Shows camera id with type and forgets the queries it raised.
    void Show(int32_t id, int32_t type) {
        keypad.ShowControl(id, type);
        heard.clear();
    }
    std::vector<Command> Take() {
        std::vector<Command> out;
        out.swap(heard);
        return out;
    }

    std::vector<Command> heard;
    Keypad keypad;
};

Command C(int32_t code, int32_t id, std::string data = {}) {
    return Command{code, id, std::move(data)};
}
const Command kPause{-1, 0, "25"};

} // namespace

// Catches conversions that round halves away from zero, add the speed
// minimum, or divide by an empty range.
TEST(CameraTypesTest, SpeedConversionsRoundHalfToEven) {
    struct Case {
        int32_t type;
        int32_t percent;
        int32_t speed;
    };
    const Case toSpeed[] = {{3, 50, 32}, {10, 50, 32}, {5, 50, 56}, {1, 100, 31}, {5, 100, 112},
                            {10, 100, 63}, {9, 50, 0},  {-1, 50, 0}, {4, 0, 0}};
    for (const Case& c : toSpeed) {
        EXPECT_EQ(PercentToSpeed(c.type, c.percent), c.speed) << c.type << " " << c.percent;
    }
    const Case toPercent[] = {{1, 100, 31}, {1, 0, 0}, {3, 51, 32}, {12, 100, 7}, {9, 0, 5}, {13, 0, 5}};
    for (const Case& c : toPercent) {
        EXPECT_EQ(SpeedToPercent(c.type, c.speed), c.percent) << c.type << " " << c.speed;
    }
    EXPECT_EQ(CameraTypes()[8].name, "LiLin Fast Dome Camera Series ");
    EXPECT_EQ(CameraTypes()[12].lineSettings, "19200,n,8,1");
}

// Catches a number reader that takes trailing text, exponents or a second
// point, rounds the wrong way, or overflows on long digit runs.
TEST(DataTextTest, NumberInData) {
    struct Case {
        const char* data;
        std::optional<int32_t> value;
    };
    const Case cases[] = {{"50", 50},         {"  20", 20},       {"-5", -5},         {"+7", 7},
                          {"2.5", 2},         {"3.5", 4},         {"2.51", 3},        {"2.5000001", 3},
                          {"-2.5", -2},       {"-3.5", -4},       {".5", 0},          {".6", 1},
                          {"1e5", 1},         {"1.2.3", 1},       {"12abc", 12},      {"abc", 0},
                          {"", 0},            {" -", 0},          {"\t5", 0},         {"2147483647", 2147483647},
                          {"-2147483648", std::numeric_limits<int32_t>::min()}, {"2147483648", std::nullopt},
                          {"99999999999999999999", std::nullopt}, {"2147483646.5", 2147483646}};
    for (const Case& c : cases) {
        EXPECT_EQ(NumberInData(c.data), c.value) << '"' << c.data << '"';
    }
}

// Catches list splitting that keeps the text after the last ';' or drops
// empty names.
TEST(DataTextTest, ListItemsEndWithSemicolons) {
    using V = std::vector<std::string>;
    EXPECT_EQ(SplitList("1;2;3;"), (V{"1", "2", "3"}));
    EXPECT_EQ(SplitList("1;2;3"), (V{"1", "2"}));
    EXPECT_EQ(SplitList(";"), (V{""}));
    EXPECT_EQ(SplitList(""), V{});
    EXPECT_EQ(SplitList("a;;b;"), (V{"a", "", "b"}));
    EXPECT_EQ(TrimBlanks("  North "), "North");
    EXPECT_EQ(WithSignBlank(50), " 50");
    EXPECT_EQ(WithSignBlank(-5), "-5");
}

// Catches ShowControl taking out-of-range arguments, asking again for a
// camera already shown, or not moving the pages.
TEST_F(KeypadFixture, ShowControlRangesQueriesAndPages) {
    for (const auto& [id, type] : std::vector<std::pair<int, int>>{{65, 3}, {5, 13}, {5, -1}, {-1, 3}}) {
        keypad.ShowControl(id, type);
        EXPECT_EQ(keypad.CurrentCameraId(), -1);
        EXPECT_EQ(keypad.CurrentCameraType(), -1);
    }
    EXPECT_TRUE(Take().empty());

    keypad.ShowControl(5, 3);
    const std::vector<Command> queries{C(80, 5), C(60, 5), C(61, 5), C(65, 5), C(64, 5), C(57, 5), C(62, 5)};
    EXPECT_EQ(Take(), queries);
    keypad.NewCommand(61, 5, "A;B;");
    keypad.ShowControl(5, 3);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(keypad.Presets(3).items.size(), 2u);

    keypad.ShowControl(64, 11);
    EXPECT_EQ(Take().size(), 7u);
    for (int page = 0; page < kCameraTypeCount; ++page) {
        EXPECT_EQ(keypad.PageLeft(page), page == 11 ? 0 : 10000) << page;
    }
    keypad.ShowControl(64, 0);
    EXPECT_EQ(keypad.PageLeft(0), 0);
    EXPECT_EQ(keypad.PageLeft(11), 10000);
    EXPECT_FALSE(keypad.Picture().showsPosition);
}

// Catches reports acted on for another camera, outside 50..81, or before a
// camera is shown.
TEST_F(KeypadFixture, NewCommandOnlyForTheShownCamera) {
    keypad.NewCommand(61, -1, "x;");
    EXPECT_TRUE(keypad.Presets(12).items.empty());
    Show(5, 3);
    keypad.NewCommand(66, 7, "20");
    keypad.NewCommand(49, 5, "20");
    keypad.NewCommand(82, 5, "20");
    EXPECT_EQ(keypad.SliderValue(Part::PanSpeed, 2), 50);
    keypad.NewCommand(66, 5, "63");
    EXPECT_EQ(keypad.SliderValue(Part::PanSpeed, 2), 100);
    EXPECT_EQ(keypad.SliderValue(Part::PanSpeed, 3), 100);
    EXPECT_TRUE(Take().empty());
}

// Catches wrong codes, Data or repeats of the keypad's buttons for each
// camera type and mode, and a "twice" without its wait.
TEST_F(KeypadFixture, ButtonTable) {
    struct Case {
        const char* what;
        int32_t type;
        bool realTime;
        Part part;
        std::vector<Press> presses;
        std::vector<Command> raised;
    };
    const std::vector<Press> hold{Press::Down, Press::Up};
    const std::vector<Press> full{Press::Down, Press::Up, Press::Click};
    const int id = 5;
    const std::vector<Case> cases{
        {"Pelco click steps once", 3, false, Part::Left, full, {C(1, id)}},
        {"Pelco hold moves then stops twice", 3, true, Part::Left, full, {C(70, id), C(101, id), kPause, C(101, id)}},
        {"IP camera up", 9, true, Part::Up, full, {C(72, id, "1"), C(103, id, "2")}},
        {"IP camera click", 9, false, Part::Down, full, {C(4, id, "0")}},
        {"fish eye arrows use the Manual speed", 11, false, Part::Right, full, {C(71, id, " 50"), C(102, id)}},
        {"fish eye arrows in real time too", 11, true, Part::Up, full, {C(72, id, " 50"), C(103, id)}},
        {"fish eye zoom", 11, false, Part::ZoomIn, full, {C(74, id, "3"), C(105, id, "0"), C(5, id)}},
        {"fish eye zoom out real time", 11, true, Part::ZoomOut, full, {C(75, id, "3"), C(106, id, "0")}},
        {"lens click", 7, false, Part::IrisClose, full, {C(10, id)}},
        {"lens hold", 7, true, Part::FocusFar, full, {C(77, id), C(108, id), kPause, C(108, id)}},
        {"IP lens hold stops once", 9, true, Part::ZoomIn, full, {C(74, id), C(105, id, "2")}},
        {"position page hold", 0, true, Part::Down, hold, {C(51, id, "51"), C(104, id), kPause, C(104, id)}},
        {"position page click", 0, false, Part::Left, full, {C(50, id, "51")}},
    };
    for (const Case& c : cases) {
        Keypad pad([this](const Command& cmd) { heard.push_back(cmd); },
                   [this](std::chrono::milliseconds wait) { heard.push_back({-1, 0, std::to_string(wait.count())}); });
        pad.SetRealTimeControlMode(c.realTime ? 1 : 0);
        pad.ShowControl(id, c.type);
        heard.clear();
        for (const Press p : c.presses) {
            pad.OnMoveButton(c.part, p);
        }
        EXPECT_EQ(Take(), c.raised) << c.what;
    }
}

// Catches direction buttons that raise before any camera is shown.
TEST_F(KeypadFixture, NothingBeforeACameraIsShown) {
    for (const Press p : {Press::Down, Press::Up, Press::Click}) {
        keypad.OnMoveButton(Part::Left, p);
    }
    keypad.OnSliderReleased(Part::PanSpeed, 2, 40);
    EXPECT_TRUE(Take().empty());
}

// Catches position steps that pass 0 or 100 and the wrong click mapping.
TEST_F(KeypadFixture, PositionPage) {
    Show(2, 0);
    keypad.NewCommand(50, 2, "10");
    EXPECT_EQ(keypad.PanPosition(), 10);
    EXPECT_TRUE(keypad.Picture().showsPosition);
    std::vector<std::string> pans;
    for (int i = 0; i < 20; ++i) {
        keypad.OnMoveButton(Part::Right, Press::Click);
    }
    for (const Command& c : Take()) {
        EXPECT_EQ(c.code, 50);
        pans.push_back(c.data);
    }
    std::vector<std::string> expected{"9", "8", "7", "6", "5", "4", "3", "2", "1", "0"};
    expected.insert(expected.end(), 10, "0");
    EXPECT_EQ(pans, expected);

    struct Click {
        double x, y;
        int32_t pan, tilt;
    };
    for (const Click& c : {Click{90, 45, 50, 50}, Click{0, 0, 100, 0}, Click{180, 90, 0, 100},
                           Click{54, 27, 70, 30}, Click{89.6, 44.4, 50, 48}, Click{-9, 99, 105, 110}}) {
        keypad.OnPictureDown(c.x, c.y);
        keypad.OnPictureClick();
        EXPECT_EQ(Take(), (std::vector<Command>{C(51, 2, std::to_string(c.tilt)), C(50, 2, std::to_string(c.pan))}))
            << c.x << "," << c.y;
    }
    keypad.OnHome("0");
    EXPECT_EQ(Take(), (std::vector<Command>{C(50, 2, "50"), C(51, 2, "50")}));
    keypad.OnHome("9");
    keypad.OnHome("3");
    EXPECT_EQ(Take(), (std::vector<Command>{C(120, 2)}));
}

// Catches speed sliders that raise on the wrong pages, forget the pair, or
// convert without the page's range.
TEST_F(KeypadFixture, SpeedSliders) {
    Show(4, 3);
    keypad.OnSliderReleased(Part::PanSpeed, 2, 50);
    EXPECT_EQ(keypad.SliderValue(Part::PanSpeed, 3), 50);
    keypad.OnSliderReleased(Part::TiltSpeed, 3, 100);
    EXPECT_EQ(keypad.SliderValue(Part::TiltSpeed, 2), 100);
    EXPECT_EQ(Take(), (std::vector<Command>{C(66, 4, "32"), C(67, 4, "63")}));

    Show(4, 11);
    keypad.OnSliderReleased(Part::PanSpeed, 16, 30);
    EXPECT_EQ(keypad.SliderValue(Part::PanSpeed, 15), 30);
    EXPECT_TRUE(Take().empty());
    keypad.OnMoveButton(Part::Left, Press::Down);
    EXPECT_EQ(Take(), (std::vector<Command>{C(70, 4, " 30")}));

    Show(4, 2);
    keypad.OnSliderReleased(Part::Speed, 1, 3);
    EXPECT_EQ(keypad.SliderValue(Part::Speed, 0), 3);
    EXPECT_EQ(Take(), (std::vector<Command>{C(52, 4, "3")}));
    keypad.NewCommand(52, 4, "2");
    EXPECT_EQ(keypad.SliderValue(Part::Speed, 1), 2);
    // A value outside the slider's range leaves it.
    keypad.NewCommand(52, 4, "9");
    EXPECT_EQ(keypad.SliderValue(Part::Speed, 0), 2);

    Show(4, 12);
    keypad.NewCommand(66, 4, "7");
    EXPECT_EQ(keypad.SliderValue(Part::PanSpeed, 17), 100);
    EXPECT_EQ(keypad.SliderValue(Part::PanSpeed, 18), 100);
    keypad.NewCommand(67, 4, "70");
    EXPECT_EQ(keypad.SliderValue(Part::TiltSpeed, 17), 50);
    Show(4, 6);
    keypad.NewCommand(67, 4, "12");
    EXPECT_EQ(keypad.SliderValue(Part::TiltSpeed, 8), 52);
    keypad.OnSliderReleased(Part::PanSpeed, 8, 100);
    EXPECT_EQ(Take(), (std::vector<Command>{C(66, 4, "23")}));
    for (const int type : {2, 9}) {
        Show(4, type);
        std::vector<int> before;
        for (int s = 0; s < kSpeedSliderCount; ++s) {
            before.push_back(keypad.SliderValue(Part::PanSpeed, s));
        }
        keypad.NewCommand(66, 4, "3");
        for (int s = 0; s < kSpeedSliderCount; ++s) {
            EXPECT_EQ(keypad.SliderValue(Part::PanSpeed, s), before[static_cast<size_t>(s)]) << type << " " << s;
        }
    }
}

// Catches list fills that keep the text after the last ';', select nothing,
// or refresh the buttons for an empty report; and tour selection that is not
// exact or keeps the first of equal names.
TEST_F(KeypadFixture, PresetAndTourLists) {
    Show(3, 0);
    EXPECT_FALSE(keypad.IsEnabled(Part::Go, 0));
    struct Case {
        const char* data;
        size_t items;
        bool goEnabled;
    };
    for (const Case& c : {Case{"1;2;3;", 3, true}, Case{"1;2;3", 2, true}, Case{";", 1, true}}) {
        keypad.NewCommand(61, 3, c.data);
        EXPECT_EQ(keypad.Presets(0).items.size(), c.items) << c.data;
        EXPECT_EQ(keypad.Presets(0).selected, 0) << c.data;
        EXPECT_EQ(keypad.IsEnabled(Part::Go, 0), c.goEnabled) << c.data;
    }
    keypad.NewCommand(60, 3, "North;South;North;East;");
    EXPECT_TRUE(keypad.IsEnabled(Part::Run, 0));
    keypad.NewCommand(62, 3, "North");
    EXPECT_EQ(keypad.Tours(0).selected, 2);
    keypad.NewCommand(62, 3, "None");
    keypad.NewCommand(68, 3, "south");
    EXPECT_EQ(keypad.Tours(0).selected, 2);
    keypad.NewCommand(68, 3, "East");
    EXPECT_EQ(keypad.Tours(0).selected, 3);
    // An empty report empties the list and leaves Run as it was.
    keypad.NewCommand(60, 3, "");
    EXPECT_TRUE(keypad.Tours(0).items.empty());
    EXPECT_TRUE(keypad.IsEnabled(Part::Run, 0));
    keypad.OnRun(0);
    keypad.NewCommand(61, 3, "1; 2 ;3;");
    keypad.OnListSelected(Part::Preset, 0, 1);
    keypad.OnGo(0);
    EXPECT_EQ(Take(), (std::vector<Command>{C(21, 3, "2")}));
}

// Catches Run, Start Pan and status reports that raise the wrong status,
// skip the tour name, or leave the wrong controls enabled.
TEST_F(KeypadFixture, RunPanAndDeviceStatus) {
    Show(8, 3);
    keypad.NewCommand(60, 8, " North ;South;");
    keypad.NewCommand(61, 8, "Gate;");
    keypad.OnRun(3);
    EXPECT_TRUE(keypad.TourRunning());
    EXPECT_EQ(keypad.RunCaptionOf(3), RunCaption::Stop);
    EXPECT_TRUE(keypad.IsEnabled(Part::Run, 3));
    EXPECT_FALSE(keypad.IsEnabled(Part::Left, 3));
    EXPECT_FALSE(keypad.IsEnabled(Part::Pan, 3));
    EXPECT_FALSE(keypad.IsEnabled(Part::Preset, 3));
    // Lens buttons carry no page Tag: they stay usable during a tour.
    EXPECT_TRUE(keypad.IsEnabled(Part::ZoomIn, 2));
    keypad.OnRun(3);
    EXPECT_EQ(Take(), (std::vector<Command>{C(68, 8, "North"), C(81, 8, "1"), C(68, 8, "North"), C(81, 8, "0")}));
    EXPECT_TRUE(keypad.IsEnabled(Part::Left, 3));

    keypad.OnPan();
    EXPECT_EQ(Take(), (std::vector<Command>{C(81, 8, "2")}));
    EXPECT_EQ(keypad.PanCaptionOf(3), PanCaption::StopPan);
    for (const Part part : {Part::Left, Part::Right, Part::Run, Part::Go}) {
        EXPECT_FALSE(keypad.IsEnabled(part, 3)) << NameOf(part);
    }
    EXPECT_TRUE(keypad.IsEnabled(Part::Pan, 3));
    EXPECT_TRUE(keypad.IsEnabled(Part::Preset, 3));

    struct Status {
        const char* data;
        bool tour;
        bool autoPan;
    };
    for (const Status& s : {Status{"7", false, true}, Status{"1", true, false}, Status{"2", false, true},
                            Status{"0", false, false}, Status{" 1.2", true, false}}) {
        keypad.NewCommand(81, 8, s.data);
        EXPECT_EQ(keypad.TourRunning(), s.tour) << s.data;
        EXPECT_EQ(keypad.AutoPanRunning(), s.autoPan) << s.data;
        EXPECT_EQ(keypad.IsEnabled(Part::Preset, 3), !s.tour) << s.data;
    }

    // No Auto Pan tab on the Sony page: Start Pan raises nothing.
    Show(8, 6);
    keypad.OnPan();
    EXPECT_TRUE(Take().empty());
    EXPECT_FALSE(keypad.AutoPanRunning());
}

// Catches auxiliary buttons raising on pages that do not have them.
TEST_F(KeypadFixture, AuxiliaryButtons) {
    struct Case {
        int32_t type;
        Part part;
        int32_t code; // 0: nothing
    };
    const Case cases[] = {{5, Part::AutoFocus, 30}, {9, Part::AutoFocus, 30}, {3, Part::AutoFocus, 0},
                          {9, Part::AutoIris, 32},  {5, Part::AutoIris2, 39}, {9, Part::AutoIris2, 0},
                          {5, Part::DayNight, 133}, {5, Part::Setup, 134},    {4, Part::TrackOn, 130},
                          {1, Part::TrackOff, 131}};
    for (const Case& c : cases) {
        Show(1, c.type);
        keypad.OnAuxButton(c.part);
        const std::vector<Command> raised = Take();
        if (c.code == 0) {
            EXPECT_TRUE(raised.empty()) << NameOf(c.part) << " " << c.type;
        } else {
            EXPECT_EQ(raised, (std::vector<Command>{C(c.code, 1)})) << NameOf(c.part) << " " << c.type;
        }
    }
}

// Catches a sink that reports back into the keypad during a command
// breaking the command in progress (the host may answer at once).
TEST(KeypadReentryTest, SinkThatReportsBack) {
    Keypad* self = nullptr;
    std::vector<Command> heard;
    Keypad keypad([&](const Command& c) {
        heard.push_back(c);
        if (c.code == 68) {
            self->NewCommand(60, c.id, "");
        }
    }, [](std::chrono::milliseconds) {});
    self = &keypad;
    keypad.ShowControl(1, 1);
    keypad.NewCommand(60, 1, "North;");
    heard.clear();
    keypad.OnRun(1);
    EXPECT_EQ(heard, (std::vector<Command>{C(68, 1, "North"), C(81, 1, "1")}));
}
