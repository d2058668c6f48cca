#pragma once

#include "ui/Bitmap.h"
#include "ui/Window.h"

#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;

namespace ui {

class PropertyPage;

// Wizard button flags and the buttons PressButton knows, as the product
// uses them.
inline constexpr unsigned PSWIZB_BACK = 1;
inline constexpr unsigned PSWIZB_NEXT = 2;
inline constexpr unsigned PSWIZB_FINISH = 4;
inline constexpr unsigned PSWIZB_DISABLEDFINISH = 8;
inline constexpr int PSBTN_BACK = 0;
inline constexpr int PSBTN_NEXT = 1;
inline constexpr int PSBTN_FINISH = 2;
inline constexpr int PSBTN_OK = 3;
inline constexpr int PSBTN_APPLYNOW = 4;
inline constexpr int PSBTN_CANCEL = 5;
// The sheet's own buttons' control ids (FindControl reaches them); a
// finished wizard's DoModal returns ID_WIZFINISH.
inline constexpr int ID_APPLY_NOW = 0x3021;
inline constexpr int ID_WIZBACK = 0x3023;
inline constexpr int ID_WIZNEXT = 0x3024;
inline constexpr int ID_WIZFINISH = 0x3025;

// A property sheet (pages behind tabs, OK, Cancel and Apply) or, in wizard
// mode, a wizard (one page at a time, Back, Next or Finish and Cancel, a
// header with the page's title and a picture, a watermark on outer pages).
// Pages are added before the sheet shows; the sheet does not own them beyond
// Qt's parent rule (a page that is a member of a derived sheet is fine).
class PropertySheet : public QDialog, public Window {
public:
    explicit PropertySheet(const std::string& caption, QWidget* parent = nullptr);
    ~PropertySheet() override;

    void AddPage(PropertyPage* page);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    PropertyPage* GetPage(int index) const;
    PropertyPage* GetActivePage() const { return GetPage(m_active); }
    int GetActiveIndex() const { return m_active; }
    int GetPageIndex(const PropertyPage* page) const;
    // Leaves the active page (which may refuse) and shows this one.
    bool SetActivePage(int index);

    void SetWizardMode();
    bool IsWizard() const { return m_wizard; }
    void SetWizardButtons(unsigned flags);
    void SetFinishText(const std::string& text);
    void SetHeaderPicture(const QImage& picture);
    void SetWatermark(const QImage& picture);
    void SetHeaderPicture(const Bitmap& picture);
    void SetWatermark(const Bitmap& picture);

    // Presses a button as the user would; false when it is disabled or
    // hidden, or the pages refused.
    bool PressButton(int button);
    bool IsApplyEnabled() const;
    // A page's modified state changed.
    void PageModified();

    int DoModal();
    bool Create();

    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool ActivatePage(int index, bool leaveChecked);
    bool Apply();
    void Finish(int result);
    void ShowWizardHeader();
    QPushButton* Button(int button) const;

    std::vector<PropertyPage*> m_pages;
    int m_active = -1;
    bool m_wizard = false;
    unsigned m_wizardButtons = PSWIZB_BACK | PSWIZB_NEXT;
    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_headerTitle = nullptr;
    QLabel* m_headerSubtitle = nullptr;
    QLabel* m_headerPicture = nullptr;
    QWidget* m_header = nullptr;
    QLabel* m_watermark = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_finish = nullptr;
};

} // namespace ui
