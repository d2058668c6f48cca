/*
 * Builds and looks after a bar of command buttons. Adding a button puts its widgets under the
 * command id in m_buttons and the id at the end of m_order; removing one takes it out of both, so
 * the two must change together. Lookups by id go through the map, positions and counts through the
 * list. Clicks run the stored handlers, read at click time, so the owner may set them before or
 * after adding buttons.
 */
#include "ui/ToolBar.h"

#include "ui/BitmapImage.h"
#include "ui/ControlMap.h"
#include "ui/FlowLayout.h"
#include "ui/PromptText.h"

#include <QHBoxLayout>
#include <QToolButton>

#include <algorithm>

namespace ui {

ToolBar::ToolBar(QWidget* parent) : QWidget(parent) {
    new FlowLayout(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // The size policy must carry this flag too, or a parent layout would not ask the bar for its
    // height at a given width and wrapped rows would get no room.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setAutoFillBackground(true);
}

QToolButton* ToolBar::AddButton(int commandId, const QIcon& icon, const std::string& caption) {
    // Each button lives in a holder so that an arrow can sit beside it.
    auto* holder = new QWidget(this);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* button = new QToolButton(holder);
    button->setObjectName(QStringLiteral("cmd%1").arg(commandId));
    // The command-state pass finds the button by its command.
    SetControlId(button, commandId);
    button->setIcon(icon);
    button->setIconSize(iconSize());
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setText(QString::fromStdString(caption));
    button->setToolTip(QString::fromStdString(caption));
    layout->addWidget(button);
    // The lambda keeps the id, not the button, and a click without a handler does nothing.
    connect(button, &QToolButton::clicked, this, [this, commandId] {
        if (m_onCommand) {
            m_onCommand(commandId);
        }
    });
    // Qualified because the local variable named layout hides the member function.
    QWidget::layout()->addWidget(holder);
    m_buttons[commandId] = Entry{holder, button, nullptr};
    m_order.push_back(commandId);
    return button;
}

const ToolBar::Entry* ToolBar::Find(int commandId) const {
    const auto it = m_buttons.find(commandId);
    return it == m_buttons.end() ? nullptr : &it->second;
}

QToolButton* ToolBar::Button(int commandId) const {
    const Entry* entry = Find(commandId);
    return entry ? entry->button : nullptr;
}

QToolButton* ToolBar::AddButton(int commandId, const Bitmap& picture, const std::string& caption) {
    const QPixmap pixmap = ToPixmap(picture);
    // A picture that gives no pixmap leaves the button with an empty icon and its caption.
    return AddButton(commandId, pixmap.isNull() ? QIcon() : QIcon(pixmap), caption);
}

void ToolBar::SetButtonText(int commandId, const std::string& caption) {
    if (QToolButton* button = Button(commandId)) {
        // Compared before the text changes, as afterwards the old caption is gone. With caption
        // and tip both "Record", a new caption "Stop" changes both; a tip "Start recording" would
        // stay.
        const bool tipWasCaption = button->toolTip() == button->text();
        button->setText(QString::fromStdString(caption));
        if (tipWasCaption) {
            button->setToolTip(QString::fromStdString(caption));
        }
    }
}

bool ToolBar::SetButtonTip(int commandId, const std::string& tip) {
    QToolButton* button = Button(commandId);
    if (!button) {
        return false;
    }
    button->setToolTip(QString::fromStdString(tip));
    return true;
}

std::string ToolBar::GetButtonTip(int commandId) const {
    const QToolButton* button = Button(commandId);
    return button ? button->toolTip().toStdString() : std::string();
}

void ToolBar::SetTipsFromStrings() {
    for (const int commandId : m_order) {
        const PromptText text = CommandPrompt(commandId);
        // An empty tip is skipped, so the button keeps the tip it has, such as its caption.
        if (!text.tip.empty()) {
            SetButtonTip(commandId, text.tip);
        }
    }
}

void ToolBar::SetDropDown(int commandId, bool dropDown) {
    const auto it = m_buttons.find(commandId);
    // An unknown id, or a button already in the wanted state, ends here, so a second call with
    // true adds no second arrow.
    if (it == m_buttons.end() || (it->second.arrow != nullptr) == dropDown) {
        return;
    }
    Entry& entry = it->second;
    if (!dropDown) {
        // Deleting the widget also takes it out of the holder's layout; the pointer is then
        // cleared because HasDropDown and SetButtonHeight test it.
        delete entry.arrow;
        entry.arrow = nullptr;
        return;
    }
    auto* arrow = new QToolButton(entry.holder);
    arrow->setObjectName(QStringLiteral("drop%1").arg(commandId));
    arrow->setArrowType(Qt::DownArrow);
    arrow->setAutoRaise(true);
    arrow->setFixedWidth(14);
    arrow->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // An arrow made after SetButtonHeight takes the height remembered there; 0 means none was set
    // and the layout decides.
    if (m_buttonHeightPx > 0) {
        arrow->setFixedHeight(m_buttonHeightPx);
    }
    entry.holder->layout()->addWidget(arrow);
    connect(arrow, &QToolButton::clicked, this, [this, commandId] { ClickDropDown(commandId); });
    entry.arrow = arrow;
}

bool ToolBar::HasDropDown(int commandId) const {
    const Entry* entry = Find(commandId);
    return entry && entry->arrow;
}

void ToolBar::ClickDropDown(int commandId) {
    const Entry* entry = Find(commandId);
    if (!entry || !entry->arrow || !m_onDropDown) {
        return;
    }
    // The menu opens under the whole button, arrow included.
    const QPoint corner = entry->holder->mapToGlobal(QPoint(0, entry->holder->height()));
    m_onDropDown(commandId, corner);
}

bool ToolBar::RemoveButton(int commandId) {
    const auto it = m_buttons.find(commandId);
    if (it == m_buttons.end()) {
        return false;
    }
    // The button and its arrow are children of the holder and go with it, so pointers got from
    // Button() for this id end here.
    delete it->second.holder;
    m_buttons.erase(it);
    // AddButton enters the id in both containers, so the search finds it and erase gets a valid
    // position.
    m_order.erase(std::find(m_order.begin(), m_order.end(), commandId));
    return true;
}

int ToolBar::CommandToIndex(int commandId) const {
    const auto it = std::find(m_order.begin(), m_order.end(), commandId);
    // With ids 32800, 32798 and 57665 added in that order, 57665 is at 2; once 32800 is removed it
    // is at 1.
    return it == m_order.end() ? -1 : static_cast<int>(it - m_order.begin());
}

void ToolBar::SetButtonHeight(int heightPx) {
    m_buttonHeightPx = heightPx;
    for (auto& [id, entry] : m_buttons) {
        entry.button->setFixedHeight(heightPx);
        if (entry.arrow) {
            entry.arrow->setFixedHeight(heightPx);
        }
    }
}

} // namespace ui
