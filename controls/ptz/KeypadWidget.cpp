/*
 * Creates the Qt controls from the element table, lays them out page by page, and links them to
 * the rules in both directions. A control's position in the table gives its slot in elements_ and
 * its id, so a notification can be traced back to its element. User input goes through Run, which
 * hands an action to the runner and then calls Sync to copy the rules' state back to the controls.
 * While Sync works, syncing_ is set so that its own changes aren't taken for user input. After
 * Detach the window stays up, but input and Sync have no effect.
 */
#include "controls/ptz/KeypadWidget.h"

#include "controls/ptz/PositionPicture.h"
#include "ui/Beep.h"
#include "ui/ControlNotify.h"
#include "ui/Layout.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QTabWidget>

namespace kxptz {

namespace {

// Texts of the control's string table.
enum TextId : uint32_t {
    kTextManual = 100,
    kTextTourPreset = 101,
    kTextAutoPan = 102,
    kTextAuto = 103,
    kTextTrack = 104,
    kTextZoom = 110,
    kTextFocus = 111,
    kTextIris = 112,
    kTextIn = 113,
    kTextOut = 114,
    kTextNear = 115,
    kTextFar = 116,
    kTextOpen = 117,
    kTextClose = 118,
    kTextZoomInTip = 119,
    kTextZoomOutTip = 120,
    kTextFocusNearTip = 121,
    kTextFocusFarTip = 122,
    kTextIrisOpenTip = 123,
    kTextIrisCloseTip = 124,
    kTextPanLeftTip = 130,
    kTextPanRightTip = 131,
    kTextTiltUpTip = 132,
    kTextTiltDownTip = 133,
    kTextSpeedFrame = 134,
    kTextPan = 135,
    kTextTilt = 136,
    kTextHome = 137,
    kTextScenario = 140,
    kTextPresets = 141,
    kTextTour = 142,
    kTextPreset = 143,
    kTextRun = 144,
    kTextStop = 145,
    kTextGo = 146,
    kTextStartPan = 147,
    kTextStopPan = 148,
    kTextStartStopPanTip = 149,
    kTextAutoFocus = 150,
    kTextAutoIris = 151,
    kTextDiamond = 152,
    kTextMaxpro = 153,
    kTextDayNight = 154,
    kTextMenu = 155,
    kTextTrackOn = 156,
    kTextTrackOff = 157,
};

constexpr int kButtonHeight = 20;
constexpr int kArrowWidth = 26;

uint32_t TabText(Tab tab) {
    switch (tab) {
    case Tab::Manual: return kTextManual;
    case Tab::TourPreset: return kTextTourPreset;
    case Tab::AutoPan: return kTextAutoPan;
    case Tab::Auto: return kTextAuto;
    case Tab::Track: return kTextTrack;
    // Tabs without a caption give 0. TabsOf doesn't list them, so no page asks for their text.
    default: return 0;
    }
}

// Caption and tip of a button.
std::pair<uint32_t, uint32_t> ButtonTexts(Part part) {
    // A 0 in either place means no text, and MakeElement then leaves the caption empty or sets no
    // tip. The arrows have a tip only, since they show an icon. The captions for Run and Pan are
    // just the starting ones; Sync replaces them.
    switch (part) {
    case Part::Left: return {0, kTextPanLeftTip};
    case Part::Right: return {0, kTextPanRightTip};
    case Part::Up: return {0, kTextTiltUpTip};
    case Part::Down: return {0, kTextTiltDownTip};
    case Part::Home: return {kTextHome, 0};
    case Part::ZoomIn: return {kTextIn, kTextZoomInTip};
    case Part::ZoomOut: return {kTextOut, kTextZoomOutTip};
    case Part::FocusNear: return {kTextNear, kTextFocusNearTip};
    case Part::FocusFar: return {kTextFar, kTextFocusFarTip};
    case Part::IrisOpen: return {kTextOpen, kTextIrisOpenTip};
    case Part::IrisClose: return {kTextClose, kTextIrisCloseTip};
    case Part::AutoFocus: return {kTextAutoFocus, 0};
    case Part::AutoIris:
    case Part::AutoIris2: return {kTextAutoIris, 0};
    case Part::DayNight: return {kTextDayNight, 0};
    case Part::Setup: return {kTextMenu, 0};
    case Part::TrackOn: return {kTextTrackOn, 0};
    case Part::TrackOff: return {kTextTrackOff, 0};
    case Part::Run: return {kTextRun, 0};
    case Part::Go: return {kTextGo, 0};
    case Part::Pan: return {kTextStartPan, kTextStartStopPanTip};
    default: return {0, 0};
    }
}

QStyle::StandardPixmap ArrowOf(Part part) {
    switch (part) {
    case Part::Left: return QStyle::SP_ArrowLeft;
    case Part::Right: return QStyle::SP_ArrowRight;
    case Part::Up: return QStyle::SP_ArrowUp;
    // Anything that isn't left, right or up gets the down arrow, so callers test IsArrow first.
    default: return QStyle::SP_ArrowDown;
    }
}

bool IsArrow(Part part) {
    return part == Part::Left || part == Part::Right || part == Part::Up || part == Part::Down;
}

ui::BoxLayout* Row() {
    auto* row = new ui::BoxLayout(ui::BoxLayout::Direction::Row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    return row;
}

// With an owner the column is that widget's own layout and keeps a margin of 2. Without one it is
// meant for nesting and has no margin, so that margins don't add up.
ui::BoxLayout* Column(QWidget* owner = nullptr) {
    auto* column = new ui::BoxLayout(ui::BoxLayout::Direction::Column, owner);
    column->setContentsMargins(owner ? 2 : 0, owner ? 2 : 0, owner ? 2 : 0, owner ? 2 : 0);
    column->setSpacing(2);
    return column;
}

} // namespace

// The position picture: a framed 180 x 90 area; press stores the point, a
// release inside is the click.
class PositionView final : public QWidget {
public:
    std::function<void(double, double)> onDown;
    std::function<void()> onClick;
    QImage picture;

    // One pixel is added on each side for the frame, and the picture is drawn at (1, 1) inside it.
    PositionView() { setFixedSize(kPictureWidth + 2, kPictureHeight + 2); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(isEnabled() ? Qt::black : Qt::gray);
        // A one-pixel pen draws the right and bottom lines at x + width and y + height. Without
        // the -1 they would fall outside the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        p.drawImage(QPoint(1, 1), picture);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (onDown) {
            // Takes the frame off, so the point is relative to the picture: a press at (31, 11) in
            // the widget is reported as (30, 10). A press on the left or top frame line can give a
            // value below 0.
            const QPointF at = event->position() - QPointF(1, 1);
            onDown(at.x(), at.y());
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Qt sends the release to the widget that took the press, even when the mouse has left it.
        // Testing the position lets the user drag out to cancel the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick) {
            onClick();
        }
    }
};

// The rules and the string table are not copied: the table must outlive this window, and the rules
// must live until Detach is called. Sync comes last because it touches every page and every
// element without testing for null.
KeypadWidget::KeypadWidget(const Keypad& keypad, Runner run, const ui::StringTable& texts)
    : ui::ControlMap(this), keypad_(&keypad), run_(std::move(run)), texts_(texts) {
    setObjectName(QStringLiteral("KXPTZRemote"));
    // The host sizes the window to its page; the pages keep their size and place.
    resize(kKeypadWidth, kKeypadHeight);
    QFont small = font();
    small.setPointSizeF(std::min(small.pointSizeF(), 8.0));
    setFont(small);
    // One slot per table element has to exist before the pages are built, since MakeElement stores
    // by position.
    elements_.assign(keypad_->Elements().size(), nullptr);
    BuildPositionPage();
    for (int page = 1; page < kCameraTypeCount; ++page) {
        BuildProtocolPage(page);
    }
    Sync();
}

// Creates the control for table position i, connects it, and records it in elements_; placing it
// is left to the page builders. The id is 1000 plus the position, so element 25 gets 1025, and
// OnCommand and OnNotify subtract 1000 to get back.
QWidget* KeypadWidget::MakeElement(size_t i) {
    const kxptz::Element& e = keypad_->Elements()[i];
    const int id = kFirstElementId + static_cast<int>(i);
    QWidget* made = nullptr;
    switch (KindOf(e.part)) {
    case Kind::Button: {
        const auto [caption, tip] = ButtonTexts(e.part);
        ui::Button* button = AddButton(id, caption ? Text(caption) : std::string());
        button->setFixedHeight(kButtonHeight);
        if (IsArrow(e.part)) {
            button->setIcon(style()->standardIcon(ArrowOf(e.part)));
            button->setFixedWidth(kArrowWidth);
        }
        if (tip) {
            button->SetToolTip(Text(tip));
        }
        // Keeps the button from becoming the default one that Enter triggers in a dialog. With the
        // focus policy below, a button is reached by Tab but a mouse click doesn't move the
        // keyboard focus to it.
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::TabFocus);
        const Part part = e.part;
        // Move buttons report the press and the release as well as the click, because the rules
        // need to know how long one is held down. Click itself doesn't come from here but from
        // OnCommand.
        if (IsMoveButton(part)) {
            QObject::connect(button, &QPushButton::pressed, this,
                             [this, part] { Run([part](Keypad& k) { k.OnMoveButton(part, Press::Down); }); });
            QObject::connect(button, &QPushButton::released, this,
                             [this, part] { Run([part](Keypad& k) { k.OnMoveButton(part, Press::Up); }); });
        }
        made = button;
        break;
    }
    case Kind::Combo: {
        ui::ComboBox* combo = AddCombo(id);
        // The filter lets eventFilter see key presses before the list does.
        combo->installEventFilter(this);
        combo->setFixedHeight(kButtonHeight);
        combo->setMinimumWidth(60);
        made = combo;
        break;
    }
    case Kind::Slider: {
        const auto [low, high] = Keypad::SliderRange(e.part);
        ui::SliderCtrl* slider = AddSlider(id, low, high);
        slider->SetLineSize(1);
        // The single speed slider pages one step at a time, the pan and tilt sliders five.
        slider->SetPageSize(e.part == Part::Speed ? 1 : 5);
        if (e.part == Part::Speed) {
            slider->setTickPosition(QSlider::TicksBothSides);
            slider->SetTicFreq(1);
        }
        // The filter is what reports the end of a drag; movement itself arrives through OnNotify.
        slider->installEventFilter(this);
        made = slider;
        break;
    }
    case Kind::Picture: {
        auto* view = new PositionView;
        view->onDown = [this](double x, double y) { Run([x, y](Keypad& k) { k.OnPictureDown(x, y); }); };
        view->onClick = [this] { Run([](Keypad& k) { k.OnPictureClick(); }); };
        SetControl(id, view);
        picture_ = view;
        made = view;
        break;
    }
    }
    // The length is passed along because a string_view doesn't promise a closing zero. Left with
    // index 3 becomes "btnLeft_3".
    made->setObjectName(QString::fromLatin1(NameOf(e.part).data(), static_cast<int>(NameOf(e.part).size())) +
                        QStringLiteral("_%1").arg(e.index));
    made->setProperty("Tag", QString::fromStdString(e.tag));
    elements_[i] = made;
    return made;
}

// Finds a control by part and page, where a negative index accepts any index and the first match
// in table order wins. Controls that haven't been made yet are skipped, and null means nothing was
// found. Inside this class the method hides the struct of the same name, which is why the struct
// is written kxptz::Element here.
QWidget* KeypadWidget::Element(Part part, int index, int page) const {
    const std::vector<kxptz::Element>& all = keypad_->Elements();
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].part == part && all[i].page == page && (index < 0 || all[i].index == index) && elements_[i]) {
            return elements_[i];
        }
    }
    return nullptr;
}

QWidget* KeypadWidget::ElementWidget(size_t element) const {
    return element < elements_.size() ? elements_[element] : nullptr;
}

void KeypadWidget::BuildPositionPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("OptionPic_0"));
    page->setFixedSize(kKeypadWidth - 1, kKeypadHeight);
    pages_[0] = page;
    const std::vector<kxptz::Element>& all = keypad_->Elements();
    // The page's controls have to be made first, since the layout code below fetches them through
    // Element.
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].page == 0) {
            MakeElement(i);
        }
    }
    auto* grid = new ui::GridLayout(page);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(2);
    grid->Add(Element(Part::Picture, 0, 0), 0, 0, 1, 1, ui::Align::Top);

    auto* lists = new ui::GridLayout;
    lists->setSpacing(2);
    lists->Add(AddStatic(900, Text(kTextScenario)), 0, 0);
    lists->Add(Element(Part::Tour, 0, 0), 0, 1);
    lists->Add(Element(Part::Run, 0, 0), 0, 2);
    lists->Add(AddStatic(901, Text(kTextPresets)), 1, 0);
    lists->Add(Element(Part::Preset, 0, 0), 1, 1);
    lists->Add(Element(Part::Go, 0, 0), 1, 2);
    lists->SetColumnStretch(1, 1);
    // The lists run under both the picture and the arrow cross, so this row spans two columns.
    grid->AddLayout(lists, 1, 0, 1, 2);

    auto* cross = new ui::GridLayout;
    cross->setSpacing(1);
    // Up and Down are numbered by counting, not by page, so they are looked up with any index;
    // page 0 has just one of each.
    cross->Add(Element(Part::Up, -1, 0), 0, 1);
    cross->Add(Element(Part::Left, 0, 0), 1, 0);
    QWidget* home = Element(Part::Home, 0, 0);
    home->setFixedWidth(40);
    cross->Add(home, 1, 1);
    cross->Add(Element(Part::Right, 0, 0), 1, 2);
    cross->Add(Element(Part::Down, -1, 0), 2, 1);
    grid->AddLayout(cross, 0, 1);
    // An empty third row takes the spare height and keeps the other two together at the top.
    grid->SetRowStretch(2, 1);
}

// Builds the page of one camera type: the tabs on top and the lens buttons below them, where they
// stay in view whichever tab is open.
void KeypadWidget::BuildProtocolPage(int page) {
    auto* widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("OptionPic_%1").arg(page));
    widget->setFixedSize(kKeypadWidth - 1, kKeypadHeight);
    pages_[static_cast<size_t>(page)] = widget;
    const std::vector<kxptz::Element>& all = keypad_->Elements();
    // Makes the controls of all the page's tabs before any tab is built, because BuildTab only
    // picks them out of elements_.
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].page == page) {
            MakeElement(i);
        }
    }
    ui::BoxLayout* column = Column(widget);
    auto* tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("SSTab_%1").arg(page));
    tabs->setDocumentMode(true);
    for (const Tab tab : TabsOf(page)) {
        tabs->addTab(BuildTab(page, tab), QString::fromStdString(Text(TabText(tab))));
    }
    const std::vector<Tab> order = TabsOf(page);
    // Turns the opening tab into its position in the tab bar. For page 12 that is TourPreset, at
    // position 1 after Manual. If the tab isn't in the list, nothing matches and the tab bar keeps
    // its own choice.
    for (size_t i = 0; i < order.size(); ++i) {
        if (order[i] == FirstTabOf(page)) {
            tabs->setCurrentIndex(static_cast<int>(i));
        }
    }
    // The tabs take the spare height; the lens frame keeps what it needs.
    column->Add(tabs, 1);

    // The lens frame: In over Out, Near over Far, Open over Close.
    auto* lens = new QWidget;
    lens->setObjectName(QStringLiteral("Frame2_%1").arg(page));
    auto* lensRow = new ui::BoxLayout(ui::BoxLayout::Direction::Row, lens);
    lensRow->setContentsMargins(0, 0, 0, 0);
    lensRow->setSpacing(4);
    const struct {
        uint32_t caption;
        Part upper;
        Part lower;
    } columns[] = {{kTextZoom, Part::ZoomIn, Part::ZoomOut},
                   {kTextFocus, Part::FocusNear, Part::FocusFar},
                   {kTextIris, Part::IrisOpen, Part::IrisClose}};
    for (const auto& c : columns) {
        auto* cell = new ui::GridLayout;
        cell->setSpacing(1);
        // The caption spans two rows, so it stands centred beside its pair of buttons.
        cell->Add(AddStatic(0, Text(c.caption)), 0, 0, 2, 1, ui::Align::Centre);
        cell->Add(Element(c.upper, -1, page), 0, 1);
        cell->Add(Element(c.lower, -1, page), 1, 1);
        lensRow->AddLayout(cell, 1);
    }
    column->Add(lens);
}

// Arranges the finished controls of one tab. It selects by tab as well as page because Up, Down
// and the speed sliders can occur on both the Manual and the AutoPan tab of a page, and each tab
// must get its own.
QWidget* KeypadWidget::BuildTab(int page, Tab tab) {
    auto* widget = new QWidget;
    // Despite its name this is a column; the lines of the tab are stacked in it.
    ui::BoxLayout* row = Column(widget);
    const std::vector<kxptz::Element>& all = keypad_->Elements();
    const auto inTab = [&](Part part) {
        std::vector<QWidget*> found;
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i].page == page && all[i].tab == tab && all[i].part == part) {
                found.push_back(elements_[i]);
            }
        }
        return found;
    };
    // Gives null when the tab lacks the part, so optional parts are tested before they are added.
    const auto first = [&](Part part) -> QWidget* {
        const std::vector<QWidget*> found = inTab(part);
        return found.empty() ? nullptr : found.front();
    };
    // Builds the frame with either the single speed slider or the pan slider over the tilt slider.
    // It must only be called when the tab has one or the other, as the second branch adds its
    // sliders without a test.
    const auto speedFrame = [&]() -> QWidget* {
        auto* frame = AddGroupBox(0, Text(kTextSpeedFrame));
        auto* form = new ui::GridLayout(frame);
        form->setContentsMargins(3, 0, 3, 0);
        form->setSpacing(1);
        if (QWidget* single = first(Part::Speed)) {
            form->Add(single, 0, 0);
        } else {
            form->Add(AddStatic(0, Text(kTextPan)), 0, 0);
            form->Add(first(Part::PanSpeed), 0, 1);
            form->Add(AddStatic(0, Text(kTextTilt)), 1, 0);
            form->Add(first(Part::TiltSpeed), 1, 1);
        }
        return frame;
    };
    switch (tab) {
    case Tab::Manual:
    // One arrangement serves both tabs. The table gives AutoPan no Left or Right, so those are
    // optional, while Up and Down are there in both cases.
    case Tab::AutoPan: {
        auto* line = Row();
        auto* cross = new ui::GridLayout;
        cross->setSpacing(1);
        cross->Add(first(Part::Up), 0, 1);
        if (QWidget* left = first(Part::Left)) {
            cross->Add(left, 1, 0);
        }
        if (QWidget* right = first(Part::Right)) {
            cross->Add(right, 1, 2);
        }
        cross->Add(first(Part::Down), 2, 1);
        line->AddLayout(cross);
        // Testing for the pan slider covers tilt too, because the table adds the two together.
        if (first(Part::PanSpeed) || first(Part::Speed)) {
            line->Add(speedFrame(), 1);
        }
        auto* extras = Column();
        // Only the parts found on this tab are shown: Home and the two automatic buttons on the IP
        // camera's Manual tab, Pan on an AutoPan tab. Ultrak's own automatic buttons belong to the
        // Auto tab and aren't picked up here.
        for (const Part part : {Part::Home, Part::AutoFocus, Part::AutoIris, Part::Pan}) {
            if (QWidget* w = first(part)) {
                extras->Add(w);
            }
        }
        extras->AddStretch();
        line->AddLayout(extras);
        row->AddLayout(line);
        break;
    }
    case Tab::TourPreset: {
        auto* grid = new ui::GridLayout;
        grid->setSpacing(2);
        grid->Add(AddStatic(0, Text(kTextTour)), 0, 0);
        // These four parts are in the table for every camera type, so they need no test.
        grid->Add(first(Part::Tour), 0, 1);
        grid->Add(first(Part::Run), 0, 2);
        grid->Add(AddStatic(0, Text(kTextPreset)), 1, 0);
        grid->Add(first(Part::Preset), 1, 1);
        grid->Add(first(Part::Go), 1, 2);
        grid->SetColumnStretch(1, 1);
        row->AddLayout(grid);
        break;
    }
    case Tab::Auto: {
        // Maxpro over Diamond, Auto Focus beside Diamond: the row of three fits the width.
        auto* maxpro = AddGroupBox(0, Text(kTextMaxpro));
        auto* maxproRow = new ui::BoxLayout(ui::BoxLayout::Direction::Row, maxpro);
        maxproRow->setContentsMargins(2, 0, 2, 1);
        maxproRow->setSpacing(2);
        maxproRow->Add(first(Part::AutoIris2));
        maxproRow->Add(first(Part::DayNight));
        maxproRow->Add(first(Part::Setup));
        row->Add(maxpro);
        auto* line = Row();
        auto* diamond = AddGroupBox(0, Text(kTextDiamond));
        auto* diamondRow = new ui::BoxLayout(ui::BoxLayout::Direction::Row, diamond);
        diamondRow->setContentsMargins(2, 0, 2, 1);
        diamondRow->Add(first(Part::AutoIris));
        line->Add(diamond, 1);
        line->Add(first(Part::AutoFocus), 1, ui::Align::Fill);
        row->AddLayout(line);
        break;
    }
    case Tab::Track: {
        auto* line = Row();
        line->Add(first(Part::TrackOn));
        line->Add(first(Part::TrackOff));
        line->AddStretch();
        row->AddLayout(line);
        break;
    }
    default:
        break;
    }
    // Pushes the content to the top of the tab when there is height to spare.
    row->AddStretch();
    return widget;
}

// With the pointer null and the runner empty, the entry points return early.
void KeypadWidget::Detach() {
    keypad_ = nullptr;
    run_ = {};
}

// Every user action passes through here. It is dropped while Sync is setting the controls, which
// could otherwise send the rules' own state back as input, and also after Detach.
void KeypadWidget::Run(const std::function<void(Keypad&)>& action) {
    if (syncing_ || !keypad_ || !run_) {
        return;
    }
    // The action can run foreign code that ends up deleting this window. The QPointer then turns
    // null, and no member may be touched any more, not even the counter.
    QPointer<KeypadWidget> self(this);
    // A counter rather than a flag, because an action can lead to another before it returns: it
    // goes 1, 2, 1, 0, and InAction stays true until the outermost one is done.
    ++inAction_;
    run_(action);
    if (!self) {
        return;
    }
    --inAction_;
    // Asked again because the action may have led to Detach.
    if (keypad_) {
        Sync();
    }
}

// Returns true when the id belongs to a table element and false otherwise. Ids below 1000, such as
// 900 and 901 on the position page's labels, are turned away.
bool KeypadWidget::OnCommand(int id) {
    if (!keypad_) {
        return false;
    }
    // An id below the first one wraps to a huge number here, so i may only be used after the test
    // that follows.
    const size_t i = static_cast<size_t>(id - kFirstElementId);
    if (id < kFirstElementId || i >= keypad_->Elements().size()) {
        return false;
    }
    // A copy, so that the actions below hold values of their own and don't refer into the table.
    const kxptz::Element e = keypad_->Elements()[i];
    switch (e.part) {
    case Part::Home: {
        const std::string tag = e.tag;
        Run([tag](Keypad& k) { k.OnHome(tag); });
        break;
    }
    case Part::Go:
        // For Go and Run the index within the array is the page number, which is how the table was
        // filled.
        Run([page = e.index](Keypad& k) { k.OnGo(page); });
        break;
    case Part::Run:
        Run([page = e.index](Keypad& k) { k.OnRun(page); });
        break;
    case Part::Pan:
        Run([](Keypad& k) { k.OnPan(); });
        break;
    default:
        // The press and release of a move button have already been reported by its signals; this
        // adds the click.
        if (IsMoveButton(e.part)) {
            Run([part = e.part](Keypad& k) { k.OnMoveButton(part, Press::Click); });
        } else {
            Run([part = e.part](Keypad& k) { k.OnAuxButton(part); });
        }
        break;
    }
    return true;
}

// Reports a choice in a list or a slider's movement. The notification code decides which type the
// control is cast to, so list codes must come only from lists and slider codes only from sliders.
void KeypadWidget::OnNotify(int id, int code) {
    const size_t i = static_cast<size_t>(id - kFirstElementId);
    if (syncing_ || !keypad_ || id < kFirstElementId || i >= keypad_->Elements().size()) {
        return;
    }
    const kxptz::Element e = keypad_->Elements()[i];
    if (code == ui::CBN_SELCHANGE) {
        const int item = static_cast<ui::ComboBox*>(elements_[i])->currentIndex();
        Run([e, item](Keypad& k) { k.OnListSelected(e.part, e.index, item); });
    } else if (code == ui::TB_POSITIONCHANGED) {
        const int value = static_cast<ui::SliderCtrl*>(elements_[i])->GetPos();
        Run([e, value](Keypad& k) { k.OnSliderMoved(e.part, e.index, value); });
    }
}

bool KeypadWidget::eventFilter(QObject* watched, QEvent* event) {
    if (dynamic_cast<ui::ComboBox*>(watched)) {
        // The lists take no typing.
        if (event->type() == QEvent::KeyPress) {
            // Every key press on the list itself ends here with a beep, arrow keys and Tab
            // included, so neither changes the choice or moves the focus.
            ui::Beep();
            return true;
        }
        return false;
    }
    auto* slider = dynamic_cast<ui::SliderCtrl*>(watched);
    // Left button only. The event is handed on through QObject because event() is public there but
    // protected in the slider classes. Calling it directly also bypasses the event filters, so
    // this method isn't entered a second time.
    if (slider && keypad_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The slider takes the release first, then the release is reported.
        static_cast<QObject*>(slider)->event(event);
        const int id = slider->GetDlgCtrlID();
        const size_t i = static_cast<size_t>(id - kFirstElementId);
        if (id >= kFirstElementId && i < keypad_->Elements().size()) {
            const kxptz::Element e = keypad_->Elements()[i];
            // Read after the slider has handled the release, so this is the position it came to
            // rest at.
            const int value = slider->GetPos();
            Run([e, value](Keypad& k) { k.OnSliderReleased(e.part, e.index, value); });
        }
        // The slider has already had this event; returning false would deliver it twice.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Copies state one way, from the rules to the controls, and can be called at any time, even when
// nothing has changed.
void KeypadWidget::Sync() {
    if (!keypad_) {
        return;
    }
    syncing_ = true;
    for (int page = 0; page < kCameraTypeCount; ++page) {
        // Pages are moved rather than hidden. Out of view is 10000 twips, and 10000 / 15 gives 666
        // pixels, well past the window's width of 306, so the page is clipped away.
        pages_[static_cast<size_t>(page)]->move(keypad_->PageLeft(page) / kTwipsPerPixel, 0);
    }
    const std::vector<kxptz::Element>& all = keypad_->Elements();
    for (size_t i = 0; i < all.size(); ++i) {
        QWidget* w = elements_[i];
        const kxptz::Element& e = all[i];
        w->setEnabled(keypad_->IsEnabled(i));
        switch (e.part) {
        case Part::Run:
            static_cast<ui::Button*>(w)->SetWindowText(
                Text(keypad_->RunCaptionOf(e.index) == RunCaption::Stop ? kTextStop : kTextRun));
            break;
        case Part::Pan:
            static_cast<ui::Button*>(w)->SetWindowText(
                Text(keypad_->PanCaptionOf(e.index) == PanCaption::StopPan ? kTextStopPan : kTextStartPan));
            break;
        case Part::Tour:
        case Part::Preset: {
            auto* combo = static_cast<ui::ComboBox*>(w);
            const NameList& list = e.part == Part::Tour ? keypad_->Tours(e.index) : keypad_->Presets(e.index);
            // The list is refilled only if the count or a text differs, so an unchanged list isn't
            // torn down after each action. The loop runs only when the counts are equal, which
            // keeps the index within the rules' list.
            bool same = combo->GetCount() == static_cast<int>(list.items.size());
            for (int item = 0; same && item < combo->GetCount(); ++item) {
                same = combo->GetLBText(item) == list.items[static_cast<size_t>(item)];
            }
            if (!same) {
                combo->ResetContent();
                for (const std::string& item : list.items) {
                    combo->AddString(item);
                }
            }
            // Set even when the texts are unchanged, since the selection can change alone, and
            // refilling loses it. An index of -1 shows no choice.
            combo->setCurrentIndex(list.selected);
            break;
        }
        case Part::PanSpeed:
        case Part::TiltSpeed:
        case Part::Speed:
            static_cast<ui::SliderCtrl*>(w)->SetPos(keypad_->SliderValue(e.part, e.index));
            break;
        default:
            break;
        }
    }
    // The picture is redrawn only when the rules' drawing count has changed. The stored count
    // starts at the largest 64-bit value, so a count starting from 0 differs and the first Sync
    // draws.
    if (picture_ && keypad_->Picture().drawings != pictureDrawn_) {
        pictureDrawn_ = keypad_->Picture().drawings;
        picture_->picture = DrawPositionPicture(keypad_->Picture());
        picture_->update();
    }
    // Must be reached on every path once the flag is set, or later user input would be ignored; an
    // early return added above would have to clear it too.
    syncing_ = false;
}

} // namespace kxptz
