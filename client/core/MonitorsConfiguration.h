#pragma once

#include <array>
#include <cstdint>
#include <string>

// One monitor's entry of the monitors table.
struct tagMONITORCONFIG {
    uint32_t nNumber = 0;        // monitor number, from 1
    std::string strFriendlyName; // display name
    int32_t nStartupView = 0;    // layout shown on the monitor at start
    uint8_t bEnable = 1;         // a full-screen layout window opens on it
};

// The monitors table the main view owns: loaded from the settings when
// built, saved when destroyed. Only the first min(displays, 8) entries are
// used; keys of other monitors stay untouched.
class CMonitorsConfiguration {
public:
    static constexpr uint32_t kMaxMonitors = 8;

    CMonitorsConfiguration();
    ~CMonitorsConfiguration();

    CMonitorsConfiguration(const CMonitorsConfiguration&) = delete;
    CMonitorsConfiguration& operator=(const CMonitorsConfiguration&) = delete;

    void Load();
    void Save();

    // Entries in use.
    uint32_t GetUsedCount() const { return m_nMonitors < kMaxMonitors ? m_nMonitors : kMaxMonitors; }

    uint32_t m_nMonitors = 0; // displays attached to the desktop, counted at construction
    std::array<tagMONITORCONFIG, kMaxMonitors> m_aMonitors;
};

// The settings sub-key of monitor n: "<settings key>MONITORS\Monitor<n>".
std::string MonitorSettingsKey(long monitorNumber);
