#pragma once

#include "client/playback/MotionSearchRules.h"
#include "platform/time/CalendarTime.h"
#include "ui/Dialog.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CRecManager;
class CSearchMotion;
class CSearchMotionGrid;
namespace ui {
class ToolBar;
class TreeCtrl;
}

// Search on motion: the operator marks areas of one camera's picture on a
// grid, chooses a time range and runs the motion search over the local
// recordings; each moment motion starts or stops is listed by day and can be
// previewed or played. Modeless; it goes away when closed. The rules are
// motiondlg's. User-interface thread; the engine reports by posting.
class CSearchOnMotionDlg : public ui::Dialog {
public:
    static constexpr uint32_t kTemplate = 2291;
    static constexpr int kGrid = 7328;
    static constexpr int kTree = 1557;
    static constexpr int kCamera = 1311;
    static constexpr int kStartDate = 1550;
    static constexpr int kStartTime = 1549;
    static constexpr int kEndDate = 1555;
    static constexpr int kEndTime = 1556;
    static constexpr int kGoDate = 1330;
    static constexpr int kGoTime = 1331;
    static constexpr int kGo = 1553;
    static constexpr int kProgress = 1558;
    static constexpr int kProgressText = 1562;
    static constexpr int kPreviewTime = 1565;
    static constexpr int kAnimation = 1568; // runs while the search does
    // Commands.
    static constexpr int kStart = 32859;
    static constexpr int kStop = 33049;
    static constexpr int kClearGrid = 32842;
    static constexpr int kGridOptions = 33051;
    static constexpr int kPlayEntry = 33052;
    static constexpr int kHide = 33053;
    static constexpr int kCloseDialog = 33055;
    static constexpr int kStepBack = 772;
    static constexpr int kStepForward = 777;
    static constexpr int kNavigationMenu = 33054;
    static constexpr int kClearList = 2304;
    static constexpr int kPlayListEntry = 2305;

    struct Channel {
        int index = 0;
        std::string name;
    };
    // channels: the cameras to choose from; playAt: plays the recordings at
    // a time (the playback dialog's player).
    CSearchOnMotionDlg(CRecManager& manager, std::vector<Channel> channels, bool twelveHour,
                       std::function<void(const plat::SYSTEMTIME&)> playAt, QWidget* parent);
    ~CSearchOnMotionDlg() override;

    bool OnCommand(int id) override;
    motiondlg::MotionGrid& Grid() { return m_grid; }
    bool IsSearching() const { return m_bSearching; }
    int GetInterval() const { return m_nInterval; }
    const std::vector<plat::CalendarTime>& MotionTimes() const { return m_times; }
    ui::TreeCtrl* Tree() const { return m_pTree; }
    CSearchMotion& Engine() { return *m_pEngine; }
    // Redraws the grid's picture (the engine's preview).
    void RefreshGrid();
    // Lists a motion change at t (as the engine's report does).
    void OnMotionChange(const plat::CalendarTime& t);

protected:
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override { OnCommand(kHide); }
    void OnNotify(int id, int code) override;
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

private:
    void StartSearch();
    void UpdateButtons();
    void Preview(const plat::SYSTEMTIME& t);
    void Go();
    void PlaySelected();
    void ShowOptions(int buttonId, int submenu);
    void AddListEntry(const plat::CalendarTime& t);
    plat::SYSTEMTIME PickerTime(int dateId, int timeId) const;
    void SetPickers(int dateId, int timeId, const plat::SYSTEMTIME& t);
    std::string Text(uint32_t id, const char* fallback) const;

    CRecManager& m_manager;
    std::unique_ptr<CSearchMotion> m_pEngine;
    std::vector<Channel> m_channels;
    bool m_bTwelveHour;
    std::function<void(const plat::SYSTEMTIME&)> m_playAt;
    motiondlg::MotionGrid m_grid;
    motiondlg::MotionListFilter m_filter;
    CSearchMotionGrid* m_pGridWnd = nullptr;
    ui::TreeCtrl* m_pTree = nullptr;
    ui::ToolBar* m_pSearchBar = nullptr;
    ui::ToolBar* m_pNavBar = nullptr;
    int64_t m_nRangeStart = 0;
    int64_t m_nRangeEnd = 0;
    plat::CalendarTime m_previewTime;
    bool m_bSearching = false;
    int m_nAnalyseStep = 21;
    int m_nNavigateSeconds = 1;
    int m_nInterval = 5;
    std::vector<plat::CalendarTime> m_times;
};
