#pragma once

#include "controls/ptz/Keypad.h"
#include "ui/ControlMap.h"
#include "ui/StringTable.h"

#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QTabWidget;

namespace kxptz {

class PositionView;

// The keypad's window: one page per camera type, built from the element
// table, each page moved to its Left (0 in view, 10000 twips out of it). It
// forwards every press, release, click, choice and slider release to the
// rules and shows their state again after each (Sync). It keeps no state of
// its own.
class KeypadWidget final : public QWidget, private ui::ControlMap {
public:
    // Runs one user action on the rules; the control wraps it so that the
    // control outlives the action.
    using Runner = std::function<void(const std::function<void(Keypad&)>&)>;

    KeypadWidget(const Keypad& keypad, Runner run, const ui::StringTable& texts);

    // Shows the rules' state: pages, enabling, captions, lists, sliders, picture.
    void Sync();
    // The page of a camera type.
    QWidget* Page(int type) const { return pages_[static_cast<size_t>(type)]; }
    // The control of an element of the table.
    QWidget* ElementWidget(size_t element) const;
    // True while a user action runs (the window must not be deleted then).
    bool InAction() const { return inAction_ > 0; }
    // The rules are going: from now on the window forwards and shows nothing.
    void Detach();
    // The first control's id; element i has id kFirstElementId + i.
    static constexpr int kFirstElementId = 1000;

private:
    // --- ui::ControlMap ---
    bool OnCommand(int id) override;
    void OnNotify(int id, int code) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    void BuildPositionPage();
    void BuildProtocolPage(int page);
    QWidget* BuildTab(int page, Tab tab);
    QWidget* MakeElement(size_t element);
    QWidget* Element(Part part, int index, int page) const;
    void Run(const std::function<void(Keypad&)>& action);
    std::string Text(uint32_t id) const { return texts_.Get(id); }

    // Null once detached.
    const Keypad* keypad_;
    Runner run_;
    const ui::StringTable& texts_;
    std::array<QWidget*, kCameraTypeCount> pages_{};
    std::vector<QWidget*> elements_;
    PositionView* picture_ = nullptr;
    uint64_t pictureDrawn_ = ~uint64_t{0};
    int inAction_ = 0;
    bool syncing_ = false;
};

} // namespace kxptz
