/*
 * Shows texts in a row of labels and lends the first one to command prompts. Menu signals and an
 * event filter on tool-bar buttons lead to ShowPrompt, which writes the prompt or the idle text
 * through SetPaneText. m_prompting tells whether part 0 holds a prompt at the moment, so that a
 * new idle text does not overwrite it.
 */
#include "ui/StatusBar.h"

#include "ui/PromptText.h"
#include "ui/ToolBar.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace ui {

StatusBar::StatusBar(QWidget* parent) : ControlBase<QStatusBar>(parent)
{
    setSizeGripEnabled(false);
    SetParts({-1});
}

// Replaces the labels but carries texts over by index, so pointers got earlier from Pane are no
// longer valid; texts of parts beyond the new count are lost.
void StatusBar::SetParts(const std::vector<int>& widthsPx)
{
    std::vector<std::string> texts;
    for (QLabel* part : m_parts) {
        texts.push_back(part->text().toStdString());
        removeWidget(part);
        delete part;
    }
    m_parts.clear();
    const std::vector<int> widths = widthsPx.empty() ? std::vector<int>{-1} : widthsPx;
    bool stretchTaken = false;
    for (size_t i = 0; i < widths.size(); ++i) {
        auto* part = new QLabel(this);
        part->setTextFormat(Qt::PlainText);
        part->setObjectName(QStringLiteral("pane%1").arg(i));
        // The first negative width stretches: {200, -1, -1} gives part 1 the spare width and
        // leaves part 2 at the size of its text.
        const bool stretch = widths[i] < 0 && !stretchTaken;
        if (stretch) {
            stretchTaken = true;
        } else if (widths[i] > 0) {
            part->setMinimumWidth(widths[i]);
        }
        if (i < texts.size()) {
            part->setText(QString::fromStdString(texts[i]));
        }
        // Permanent widgets keep their parts when Qt shows a passing message.
        addPermanentWidget(part, stretch ? 1 : 0);
        m_parts.push_back(part);
    }
    if (!stretchTaken && !m_parts.empty()) {
        removeWidget(m_parts[0]);
        insertPermanentWidget(0, m_parts[0], 1);
        // removeWidget hides the label, so it must be shown again.
        m_parts[0]->show();
    }
}

QLabel* StatusBar::Pane(int part) const
{
    return part >= 0 && part < GetPartCount() ? m_parts[static_cast<size_t>(part)] : nullptr;
}

bool StatusBar::SetPaneText(int part, const std::string& text)
{
    QLabel* pane = Pane(part);
    if (!pane) {
        return false;
    }
    pane->setText(QString::fromStdString(text));
    if (part == 0) {
        m_prompting = false;
    }
    return true;
}

std::string StatusBar::GetPaneText(int part) const
{
    const QLabel* pane = Pane(part);
    return pane ? pane->text().toStdString() : std::string();
}

void StatusBar::SetIdleText(const std::string& text)
{
    m_idleText = text;
    // While a prompt shows, the text is only stored; ShowPrompt puts it up when the prompt ends.
    if (!m_prompting) {
        SetPaneText(0, text);
    }
}

void StatusBar::ShowPrompt(int commandId)
{
    const PromptText text = CommandPrompt(commandId);
    if (text.prompt.empty()) {
        SetPaneText(0, m_idleText);
        return;
    }
    SetPaneText(0, text.prompt);
    // Set last, because SetPaneText clears the flag for part 0.
    m_prompting = true;
}

void StatusBar::TrackMenu(QMenu* menu)
{
    connect(menu, &QMenu::hovered, this, [this](QAction* action) { ShowPrompt(ControlIdOf(action)); });
    connect(menu, &QMenu::aboutToHide, this, [this] { ShowPrompt(0); });
}

void StatusBar::TrackToolBar(ToolBar* toolBar)
{
    // Buttons added to the bar after this call are not tracked.
    for (QToolButton* button : toolBar->findChildren<QToolButton*>()) {
        if (ControlIdOf(button) != 0) {
            button->installEventFilter(this);
        }
    }
}

bool StatusBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Enter) {
        ShowPrompt(ControlIdOf(watched));
    } else if (event->type() == QEvent::Leave) {
        ShowPrompt(0);
    }
    return QStatusBar::eventFilter(watched, event);
}

} // namespace ui
