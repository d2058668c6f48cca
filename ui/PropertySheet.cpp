/*
 * Runs a set of pages behind tabs or as a wizard. The buttons, Enter and Escape end up in
 * PressButton, which asks the pages' hooks and then moves with ActivatePage, writes with Apply or
 * closes through Finish; a tab click goes to ActivatePage by way of SetActivePage. m_pages and the
 * tabs keep the same order, and m_active indexes both, with -1 while no page is active. DoModal
 * and Create activate the first page unless one was chosen before, so pages must be added by then.
 */
#include "ui/PropertySheet.h"

#include "ui/BitmapImage.h"
#include "ui/Layout.h"
#include "ui/ControlMap.h"
#include "ui/PropertyPage.h"
#include "ui/StringTable.h"
#include "ui/UiThread.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>

namespace ui {

namespace {

// The sheet's button texts, replaceable by a language file under these ids.
struct ButtonText {
    uint32_t id;
    const char* text;
};
constexpr ButtonText kOkText{0xF201, "OK"};
constexpr ButtonText kCancelText{0xF202, "Cancel"};
constexpr ButtonText kApplyText{0xF203, "&Apply"};
constexpr ButtonText kBackText{0xF204, "< &Back"};
constexpr ButtonText kNextText{0xF205, "&Next >"};
constexpr ButtonText kFinishText{0xF206, "Finish"};

QPushButton* MakeButton(QWidget* parent, QBoxLayout* row, int id, ButtonText text)
{
    auto* button = new QPushButton(QString::fromStdString(Strings().GetFormat(text.id, text.text)), parent);
    SetControlId(button, id);
    // ResizablePropertySheet finds buttons by this name, so the pattern must stay the same in both
    // places.
    button->setObjectName(QStringLiteral("ctl%1").arg(id));
    // Stops a button from becoming the dialog's default just by having the focus; in wizard mode
    // SetWizardButtons chooses the default.
    button->setAutoDefault(false);
    row->addWidget(button);
    return button;
}

} // namespace

PropertySheet::PropertySheet(const std::string& caption, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromStdString(caption));
    // The watermark stands to the left of a column with header, tabs, pages and buttons. The
    // column's stretch of 1 gives it the spare width.
    auto* outer = new QHBoxLayout(this);
    m_watermark = new QLabel(this);
    m_watermark->hide();
    outer->addWidget(m_watermark);
    auto* column = new QVBoxLayout();
    outer->addLayout(column, 1);

    m_header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(m_header);
    auto* headerTexts = new QVBoxLayout();
    m_headerTitle = new QLabel(m_header);
    QFont bold = m_headerTitle->font();
    bold.setBold(true);
    m_headerTitle->setFont(bold);
    m_headerSubtitle = new QLabel(m_header);
    headerTexts->addWidget(m_headerTitle);
    headerTexts->addWidget(m_headerSubtitle);
    headerRow->addLayout(headerTexts, 1);
    m_headerPicture = new QLabel(m_header);
    headerRow->addWidget(m_headerPicture);
    m_header->hide();
    column->addWidget(m_header);

    m_tabs = new QTabBar(this);
    column->addWidget(m_tabs);
    m_stack = new QStackedWidget(this);
    column->addWidget(m_stack, 1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    m_back = MakeButton(this, buttons, ID_WIZBACK, kBackText);
    m_next = MakeButton(this, buttons, ID_WIZNEXT, kNextText);
    m_finish = MakeButton(this, buttons, ID_WIZFINISH, kFinishText);
    m_ok = MakeButton(this, buttons, kIdOk, kOkText);
    m_cancel = MakeButton(this, buttons, kIdCancel, kCancelText);
    m_apply = MakeButton(this, buttons, ID_APPLY_NOW, kApplyText);
    column->addLayout(buttons);
    // The sheet starts with tabs, so the wizard's buttons are hidden until SetWizardMode swaps the
    // sets, and Apply waits for a modified page.
    m_back->hide();
    m_next->hide();
    m_finish->hide();
    m_apply->setEnabled(false);

    // This signal comes from the user's clicks and not from setCurrentIndex, so ActivatePage can
    // move the tab without being called again. A click beside the tabs gives -1, which GetPage
    // answers with null.
    connect(m_tabs, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index != m_active) {
            SetActivePage(index);
        }
    });
    connect(m_back, &QPushButton::clicked, this, [this] { PressButton(PSBTN_BACK); });
    connect(m_next, &QPushButton::clicked, this, [this] { PressButton(PSBTN_NEXT); });
    connect(m_finish, &QPushButton::clicked, this, [this] { PressButton(PSBTN_FINISH); });
    connect(m_ok, &QPushButton::clicked, this, [this] { PressButton(PSBTN_OK); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { PressButton(PSBTN_CANCEL); });
    connect(m_apply, &QPushButton::clicked, this, [this] { PressButton(PSBTN_APPLYNOW); });
}

PropertySheet::~PropertySheet()
{
    // Pages that are members of a derived sheet are gone already; the rest
    // must not reach back into a sheet that is going.
    for (PropertyPage* page : m_pages) {
        // Pages still in the stack are deleted later by the base class, when m_pages no longer
        // exists. Without the disconnect their destroyed handler would still search it.
        disconnect(page, nullptr, this, nullptr);
        page->m_sheet = nullptr;
    }
}

void PropertySheet::AddPage(PropertyPage* page)
{
    page->m_sheet = this;
    m_pages.push_back(page);
    m_stack->addWidget(page);
    m_tabs->addTab(QString::fromStdString(page->Caption()));
    // A page destroyed before the sheet leaves it.
    connect(page, &QObject::destroyed, this, [this, page] {
        // The signal comes from QObject's destructor, when the PropertyPage part is gone, so the
        // pointer may be compared here but not used.
        const int index = GetPageIndex(page);
        if (index >= 0) {
            m_pages.erase(m_pages.begin() + index);
            if (index < m_tabs->count()) {
                m_tabs->removeTab(index);
            }
            // With page 2 active, removing page 0 makes it 1, removing page 3 leaves it at 2, and
            // removing page 2 itself gives -1, with no other page activated in its place.
            m_active = m_active == index ? -1 : (m_active > index ? m_active - 1 : m_active);
        }
    });
}

// Null for an index out of range lets GetActivePage work while m_active is -1, and stops Back on
// the first page and Next on the last.
PropertyPage* PropertySheet::GetPage(int index) const
{
    return index >= 0 && index < GetPageCount() ? m_pages[static_cast<size_t>(index)] : nullptr;
}

int PropertySheet::GetPageIndex(const PropertyPage* page) const
{
    for (size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i] == page) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool PropertySheet::SetActivePage(int index)
{
    return ActivatePage(index, true);
}

// Asks the current page to let go, shows the new one and only then calls its OnSetActive, so that
// the hook already finds itself the active page and can set the wizard's buttons. Both pages have
// a veto. leaveChecked is false for Back and for the first activation, which skip OnKillActive.
bool PropertySheet::ActivatePage(int index, bool leaveChecked)
{
    PropertyPage* next = GetPage(index);
    if (!next) {
        return false;
    }
    PropertyPage* current = GetActivePage();
    if (current && current != next && leaveChecked && !current->OnKillActive()) {
        m_tabs->setCurrentIndex(m_active);
        return false;
    }
    next->Initialise();
    const int previous = m_active;
    m_active = index;
    m_stack->setCurrentWidget(next);
    m_tabs->setCurrentIndex(index);
    if (m_wizard) {
        ShowWizardHeader();
    }
    if (!next->OnSetActive()) {
        // The page refuses: the one before stays.
        m_active = previous;
        // The page before is shown again without a second OnSetActive, even though its
        // OnKillActive may have run.
        if (PropertyPage* back = GetActivePage()) {
            m_stack->setCurrentWidget(back);
            m_tabs->setCurrentIndex(previous);
            if (m_wizard) {
                ShowWizardHeader();
            }
        }
        return false;
    }
    return true;
}

void PropertySheet::SetWizardMode()
{
    m_wizard = true;
    m_tabs->hide();
    m_ok->hide();
    m_apply->hide();
    m_back->show();
    // Flags given before wizard mode were only stored, so they are applied to the buttons now.
    SetWizardButtons(m_wizardButtons);
}

void PropertySheet::SetWizardButtons(unsigned flags)
{
    m_wizardButtons = flags;
    if (!m_wizard) {
        return;
    }
    m_back->setEnabled((flags & PSWIZB_BACK) != 0);
    // Either finish flag puts Finish in the place of Next. For example, PSWIZB_BACK |
    // PSWIZB_DISABLEDFINISH is 9: Back is enabled, and Finish shows but cannot be pressed.
    const bool finish = (flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
    m_next->setVisible(!finish);
    m_next->setEnabled((flags & PSWIZB_NEXT) != 0);
    m_finish->setVisible(finish);
    m_finish->setEnabled((flags & PSWIZB_FINISH) != 0);
    (finish ? m_finish : m_next)->setDefault(true);
}

// Leaves Finish and Cancel as the wizard's only buttons. SetWizardButtons does not bring Back into
// view again, since it changes only whether Back is enabled.
void PropertySheet::SetFinishText(const std::string& text)
{
    m_finish->setText(QString::fromStdString(text));
    m_finish->show();
    m_finish->setEnabled(true);
    m_next->hide();
    m_back->hide();
}

void PropertySheet::SetHeaderPicture(const QImage& picture)
{
    m_headerPicture->setPixmap(QPixmap::fromImage(picture));
}

void PropertySheet::SetWatermark(const QImage& picture)
{
    m_watermark->setPixmap(QPixmap::fromImage(picture));
    // Whether the watermark shows depends on it having a picture, so a new picture needs the
    // choice made again.
    if (m_wizard) {
        ShowWizardHeader();
    }
}

// Shows either the header or the watermark, never both. A page without a title, or no page at all,
// counts as an outer one, and without a picture the watermark stays hidden there too.
void PropertySheet::ShowWizardHeader()
{
    const PropertyPage* page = GetActivePage();
    const bool outer = page == nullptr || page->HeaderTitle().empty();
    m_header->setVisible(!outer);
    m_watermark->setVisible(outer && !m_watermark->pixmap().isNull());
    if (page) {
        m_headerTitle->setText(QString::fromStdString(page->HeaderTitle()));
        m_headerSubtitle->setText(QString::fromStdString(page->HeaderSubtitle()));
    }
}

QPushButton* PropertySheet::Button(int button) const
{
    switch (button) {
    case PSBTN_BACK:
        return m_back;
    case PSBTN_NEXT:
        return m_next;
    case PSBTN_FINISH:
        return m_finish;
    case PSBTN_OK:
        return m_ok;
    case PSBTN_APPLYNOW:
        return m_apply;
    case PSBTN_CANCEL:
        return m_cancel;
    default:
        return nullptr;
    }
}

bool PropertySheet::PressButton(int button)
{
    AssertUiThread();
    const QPushButton* pressed = Button(button);
    // A call from code has the limits of a click: Next returns false without reaching any hook
    // while Finish has taken its place.
    if (!pressed || !pressed->isEnabled() || pressed->isHidden()) {
        return false;
    }
    PropertyPage* page = GetActivePage();
    switch (button) {
    case PSBTN_BACK:
    case PSBTN_NEXT: {
        if (!page) {
            return false;
        }
        // OnWizardNext runs before OnKillActive, so an override cannot count on the controls'
        // values having been taken yet. For Finish the order is the other way round.
        const int target = button == PSBTN_BACK ? page->OnWizardBack() : page->OnWizardNext();
        if (target == -1) {
            return false;
        }
        // From page 2, an answer of 0 leads Next to page 3 and Back to page 1, while 120 leads to
        // the page whose template id is 120.
        int index = m_active + (button == PSBTN_BACK ? -1 : 1);
        if (target != 0) {
            // An id that no page has leaves -1, which ActivatePage rejects, so the wizard stays
            // where it is. If pages share an id, the last one is taken.
            index = -1;
            for (int i = 0; i < GetPageCount(); ++i) {
                if (m_pages[static_cast<size_t>(i)]->TemplateId() == static_cast<uint32_t>(target)) {
                    index = i;
                }
            }
        }
        // Going back never asks the page to check what it holds.
        return ActivatePage(index, button == PSBTN_NEXT);
    }
    case PSBTN_FINISH:
        // Finishing does not call OnApply on any page, so a wizard has to write its results in
        // OnWizardFinish or after DoModal returns.
        if (!page || !page->OnKillActive() || !page->OnWizardFinish()) {
            return false;
        }
        Finish(ID_WIZFINISH);
        return true;
    case PSBTN_OK:
        if (!Apply()) {
            return false;
        }
        Finish(kIdOk);
        return true;
    case PSBTN_APPLYNOW:
        return Apply();
    case PSBTN_CANCEL:
        // Pages that were never shown get OnReset too, so an override must not rely on its
        // controls being set up.
        for (PropertyPage* each : m_pages) {
            each->OnReset();
        }
        Finish(kIdCancel);
        return true;
    default:
        return false;
    }
}

// Checks the active page, then lets the pages write in the order they were added. A refusal stops
// the loop, but the pages before it have already written.
bool PropertySheet::Apply()
{
    PropertyPage* page = GetActivePage();
    if (page && !page->OnKillActive()) {
        return false;
    }
    // Only pages that were ever shown hold anything to write.
    for (PropertyPage* each : m_pages) {
        if (each->IsInitialised()) {
            if (!each->OnApply()) {
                return false;
            }
        }
    }
    // The pages' flags may have changed while applying, so the Apply button is worked out afresh.
    PageModified();
    return true;
}

void PropertySheet::Finish(int result)
{
    // accept() and reject() are overridden to press a button, so calling them from here would lead
    // back into PressButton; done() closes the dialog directly.
    done(result);
}

bool PropertySheet::IsApplyEnabled() const
{
    return m_apply->isEnabled();
}

// Apply stays enabled as long as one page is modified, so a page clearing its own flag does not
// switch it off for the others.
void PropertySheet::PageModified()
{
    bool any = false;
    for (const PropertyPage* page : m_pages) {
        any = any || page->IsModified();
    }
    m_apply->setEnabled(any);
}

int PropertySheet::DoModal()
{
    AssertUiThread();
    // A page chosen with SetActivePage beforehand is kept.
    if (m_active < 0 && !m_pages.empty()) {
        ActivatePage(0, false);
    }
    return exec();
}

bool PropertySheet::Create()
{
    AssertUiThread();
    if (m_active < 0 && !m_pages.empty()) {
        ActivatePage(0, false);
    }
    show();
    return true;
}

void PropertySheet::accept()
{
    // Enter follows the button on show: Finish when the wizard displays it, otherwise Next.
    PressButton(m_wizard ? (m_finish->isVisible() ? PSBTN_FINISH : PSBTN_NEXT) : PSBTN_OK);
}

// Qt also calls this when the window is closed, so the pages get OnReset then as well. Where
// Cancel is hidden, as in an embedded sheet, Escape does nothing.
void PropertySheet::reject()
{
    PressButton(PSBTN_CANCEL);
}

void PropertySheet::SetHeaderPicture(const Bitmap& picture)
{
    SetHeaderPicture(ToImage(picture));
}

void PropertySheet::SetWatermark(const Bitmap& picture)
{
    SetWatermark(ToImage(picture));
}

void PropertySheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FitHeightToWidth(*this);
}

} // namespace ui
