#pragma once

#include "client/view/CameraSearchRules.h"
#include "ui/Dialog.h"

#include <string>

namespace ui {
class ListCtrl;
}

// "Camera Pick-List": every available camera of the connected hosts; typing
// the beginning of a name selects the camera, and the operator picks it
// together with a camera position (a window number from 1) or an active
// monitor number. After DoModal returns OK the results are read.
class CCameraSearchDlg : public ui::Dialog {
public:
    static constexpr uint32_t kTemplate = 2039;
    static constexpr int kName = 202;
    static constexpr int kList = 2010;
    static constexpr int kPosition = 5022; // the numbers-only position field with its arrows
    static constexpr uint32_t kColumnCamera = 300;
    static constexpr uint32_t kColumnServers = 301;

    CCameraSearchDlg(int position, int positionLimit, bool focusOnPosition, QWidget* parent = nullptr);

    // Appends a row (before the dialog opens).
    void AddCamera(const std::string& cameraName, const std::string& hostName, int itemData);

    // Results: the chosen row's item data (-1 when no row was selected), names
    // and the chosen position.
    int GetResultItemData() const { return m_nResultItemData; }
    const std::string& GetResultCameraName() const { return m_strResultCamera; }
    const std::string& GetResultHostName() const { return m_strResultHost; }
    int GetPosition() const { return m_nPosition; }

    // A click on a column header: sorts by that column, the other way each time.
    void SortByColumn(int column);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnNotify(int id, int code) override;

private:
    void OnNameChanged();
    ui::ListCtrl* List() const;

    int m_nResultItemData = -1;
    std::string m_strResultCamera;
    std::string m_strResultHost;
    int m_nPosition;
    int m_nPositionLimit;
    bool m_bFocusOnPosition;
    camera_search::SortToggles m_sort;
};
