#include "client/video/FullScreen.h"
#include "client/video/FullSmallWnd.h"
#include "client/video/tests/FullScreenDoubles.h"
#include "ui/tests/QtTestEnvironment.h"

#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A panel that notes when it is asked to show.
class PanelDouble : public IFullScreenPanel {
public:
    PanelDouble(std::vector<std::string>& shown, std::string name) : m_shown(shown), m_name(std::move(name)) {}
    void ShowPanel(bool show) override {
        m_visible = show;
        if (show) {
            m_shown.push_back(m_name);
        }
    }
    bool IsPanelVisible() const override { return m_visible; }
    int PanelWidth() const override { return 0; }
    int PanelHeight() const override { return 0; }
    void Place() override {}

private:
    std::vector<std::string>& m_shown;
    std::string m_name;
    bool m_visible = false;
};

// A mouse move with no button held, at a point of the widget, delivered as
// the windowing system does (to the widget under the pointer, passed on to
// its parents when it does not take it).
void MoveOver(QWidget& widget, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), widget.mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &move);
}

} // namespace

// Catches a hot edge that no longer shows its panel now that input arrives
// as messages: over the full-screen window itself and over a tile that covers
// the edge (a tile must leave the move to its window), and a panel shown for
// a move away from every edge.
TEST(FullScreenInput, MovesOntoHotEdgesShowTheirPanels) {
    ui::test::App();
    fstest::Desk desk{16};
    std::vector<std::string> shown;
    SetFullScreenPanelFactory([&](CFullScreen&, bool) {
        FullScreenPanels panels;
        panels.toolbar = std::make_unique<PanelDouble>(shown, "toolbar");
        panels.menu = std::make_unique<PanelDouble>(shown, "menu");
        panels.controlBar = std::make_unique<PanelDouble>(shown, "control bar");
        return panels;
    });
    CFullScreen screen(CRect{0, 0, 800, 600}, 1, true);
    SetFullScreenPanelFactory({});
    screen.ApplyLayout(9, 0);
    CFullSmallWnd* topLeft = screen.GetTile(0);
    ASSERT_NE(topLeft, nullptr);
    ASSERT_EQ(topLeft->geometry().top(), 0) << "the tiles reach the top edge";

    struct Case {
        const char* what;
        QWidget* over;
        QPoint at;
        std::vector<std::string> expected;
    };
    const int tileRight = topLeft->width() - 1;
    for (const Case& c : {
             Case{"the top edge of the window", &screen, {400, 1}, {"toolbar"}},
             Case{"the right edge of the window", &screen, {799, 300}, {"menu"}},
             Case{"the bottom edge of the window", &screen, {400, 599}, {"control bar"}},
             Case{"the window's middle", &screen, {400, 300}, {}},
             Case{"the top edge, over a tile", topLeft, {tileRight / 2, 1}, {"toolbar"}},
             Case{"a tile's middle", topLeft, {tileRight / 2, topLeft->height() / 2}, {}},
         }) {
        SCOPED_TRACE(c.what);
        shown.clear();
        MoveOver(*c.over, c.at);
        EXPECT_EQ(shown, c.expected);
    }
}
