#include "client/view/ViewSettings.h"
#include "client/core/Settings.h"
#include "client/view/tests/ViewTestSupport.h"

#include <set>

namespace {

class ViewSettingsTest : public RegistryTest {
protected:
    SoundDeviceTables devices{{"Mic A", "Mic B"}, {"Speakers A", "Speakers B"}};
};

bool UserHas(const std::string& key, const char* name) {
    return RegGetBytesEx(plat::HKEY_CURRENT_USER, nullptr, key, name).has_value();
}

} // namespace

// Catches a table that lost a saved value, saves one twice, or whose save order
// disagrees with what the table marks as saved.
TEST(ViewSettingsTable, SaveOrderCoversExactlyTheSavedRows) {
    std::set<std::string> saved;
    for (const ViewSettingDef& def : ViewSettingsTable()) {
        if (def.use == ViewSettingUse::Saved || def.use == ViewSettingUse::WrittenOnly) {
            saved.insert(def.name);
        }
    }
    const auto order = ViewSettingsSaveOrder();
    EXPECT_EQ(order.size(), 25u);
    EXPECT_EQ(std::set<std::string>(order.begin(), order.end()), saved);
    EXPECT_EQ(std::string(order.front()), "AutoHideToolbar");
    EXPECT_EQ(std::string(order.back()), "AppPath");
}

// Catches a fresh profile that does not get the six server values in the user's
// hive, built-in server names, or a wrong default of the notable values.
TEST_F(ViewSettingsTest, FreshProfileWritesServersBackAndTakesDefaults) {
    CViewSettings settings;
    settings.Load(key, devices.inputs, devices.outputs);
    const ViewSettingsValues v = settings.Get();

    for (const char* name : {"PrimaryDbServer", "SecondaryDbServer", "ThirdDbServer", "PrimaryUpdateServer",
                             "SecondaryUpdateServer", "ThirdUpdateServer"}) {
        EXPECT_TRUE(UserHas(key, name)) << name;
        EXPECT_EQ(RegGetString(key, name, "x"), "") << name;
    }
    EXPECT_FALSE(UserHas(key, "Retry")) << "a load writes nothing but the servers";
    EXPECT_EQ(v.RemoteName, "Ambrelis Vantage");
    EXPECT_EQ(v.DefaultMonitor, 1);
    EXPECT_EQ(v.Retry, 5u);
    EXPECT_EQ(v.ReconnectTime, 5u);
    EXPECT_TRUE(v.AutoLogin);
    EXPECT_TRUE(v.Remember);
    EXPECT_EQ(v.CameraNotifyPos, 2);
    EXPECT_EQ(v.DateTimeNotifyPos, 3);
    EXPECT_EQ(v.LiveAudioVolume, 70);
    EXPECT_EQ(v.SoundDeviceIn, "Mic A");
    EXPECT_EQ(v.InputDeviceId, 0);
    EXPECT_EQ(v.SoundDeviceOut, "Speakers A");
}

// Catches a value read from the user's hive only, a stored server name replaced
// by the default when written back, or a stored empty RemoteName kept empty.
TEST_F(ViewSettingsTest, MachineLayerAndStoredValuesAreUsed) {
    RegSetDwordEx(plat::HKEY_LOCAL_MACHINE, key, "Retry", 2);
    RegSetDwordEx(plat::HKEY_LOCAL_MACHINE, key, "ReconnectTime", 9);
    RegSetDword(key, "ReconnectTime", 7); // the user's value wins
    RegSetStringEx(plat::HKEY_LOCAL_MACHINE, key, "PrimaryDbServer", "db.site.example");
    RegSetString(key, "RemoteName", "");
    RegSetBool(key, "UseDirectDraw", true);
    RegSetString(key, "Password", "$kxpbkdf2$100000$00$11");

    CViewSettings settings;
    settings.Load(key, devices.inputs, devices.outputs);
    const ViewSettingsValues v = settings.Get();
    EXPECT_EQ(v.Retry, 2u);
    EXPECT_EQ(v.ReconnectTime, 7u);
    EXPECT_EQ(v.PrimaryDbServer, "db.site.example");
    EXPECT_EQ(RegGetStringEx(plat::HKEY_CURRENT_USER, nullptr, key, "PrimaryDbServer", ""),
              "db.site.example");
    EXPECT_EQ(v.RemoteName, "Ambrelis Vantage");
    EXPECT_FALSE(v.UseDirectDraw);
    EXPECT_EQ(v.Password, "$kxpbkdf2$100000$00$11");
}

// Catches a device that is gone kept with a stale id, a present one not found by
// name, or an empty table giving an id other than -1.
TEST_F(ViewSettingsTest, SoundDevicesFallBackToTheFirstDevice) {
    RegSetString(key, "Sound Device In", "Unplugged Mic");
    RegSetString(key, "Sound Device Out", "Speakers B");
    CViewSettings settings;
    settings.Load(key, devices.inputs, devices.outputs);
    ViewSettingsValues v = settings.Get();
    EXPECT_EQ(v.SoundDeviceIn, "Mic A");
    EXPECT_EQ(v.InputDeviceId, 0);
    EXPECT_EQ(v.SoundDeviceOut, "Speakers B");
    EXPECT_EQ(v.OutputDeviceId, 1);

    SoundDeviceTables none{{}, {}};
    settings.Load(key, none.inputs, none.outputs);
    v = settings.Get();
    EXPECT_EQ(v.InputDeviceId, -1);
    EXPECT_EQ(v.OutputDeviceId, -1);
}

// Catches values written one by one, in another order, with the wrong type, a
// save before any load overwriting stored values, or "Password" written back.
TEST_F(ViewSettingsTest, SaveWritesTheSavedValuesInOneBatch) {
    RegSetDword(key, "Retry", 3);
    CViewSettings settings;
    settings.Modify([](ViewSettingsValues& v) { v.Retry = 9; });
    EXPECT_FALSE(settings.Save(key));
    EXPECT_EQ(RegGetDword(key, "Retry", 0), 3u);

    settings.Load(key, devices.inputs, devices.outputs);
    settings.Modify([](ViewSettingsValues& v) {
        v.AutoHideToolbar = true;
        v.CameraNotifyPos = 1;
        v.AutoConnectEntry = "Front door";
        v.AppPath = "/opt/kx";
        v.Password = "not to be written";
        v.LiveAudioVolume = 11;
    });
    ASSERT_TRUE(settings.Save(key));
    EXPECT_EQ(RegGetDword(key, "Retry", 0), 3u);
    EXPECT_EQ(RegGetBytesEx(plat::HKEY_CURRENT_USER, nullptr, key, "AutoHideToolbar"),
              (std::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(RegGetInt(key, "CameraNotifyPos", -1), 1);
    EXPECT_EQ(RegGetString(key, "AutoConnectEntry", ""), "Front door");
    EXPECT_EQ(RegGetString(key, "AppPath", ""), "/opt/kx");
    EXPECT_EQ(RegGetString(key, "RemoteName", ""), "Ambrelis Vantage");
    EXPECT_FALSE(UserHas(key, "Password"));
    EXPECT_FALSE(UserHas(key, "LiveAudioVolume"));
}

// Catches a margin that ignores the enable flags, the corner, or does not add
// the date line under the camera name.
TEST(ViewSettingsMargin, OverlayMarginByCorner) {
    struct Case {
        bool camera;
        int cameraPos;
        bool date;
        int datePos;
        int corner;
        int margin;
    } cases[] = {
        {true, 2, true, 3, 0, 2},   {true, 2, true, 3, 2, 16},  {true, 2, true, 3, 3, 16},
        {true, 1, true, 1, 1, 30},  {false, 1, true, 1, 1, 16}, {true, 1, false, 1, 1, 16},
        {false, 1, false, 1, 1, 2},
    };
    for (const Case& c : cases) {
        CViewSettings settings;
        settings.Modify([&](ViewSettingsValues& v) {
            v.CameraNotifyEnable = c.camera;
            v.CameraNotifyPos = c.cameraPos;
            v.DateTimeNotifyEnable = c.date;
            v.DateTimeNotifyPos = c.datePos;
        });
        EXPECT_EQ(settings.GetOverlayMargin(c.corner), c.margin)
            << c.camera << c.cameraPos << c.date << c.datePos << " corner " << c.corner;
    }
}
