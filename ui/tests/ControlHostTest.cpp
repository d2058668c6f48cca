#include "ui/ControlHost.h"
#include "ui/ControlId.h"
#include "ui/tests/QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using plat::com::ComPtr;

// A control as the suite's controls behave towards a container: it owns its
// widget (kept by QPointer), and asks its site to move it or reports focus.
class TestControl : public ui::IHostedControl {
public:
    void* FindInterface(const plat::com::IID& iid) {
        if (iid == plat::com::IID_IUnknown || iid == ui::IID_IHostedControl) {
            return static_cast<ui::IHostedControl*>(this);
        }
        return nullptr;
    }
    explicit TestControl(bool withWidget) {
        if (withWidget) {
            widget = new QWidget;
        }
    }
    ~TestControl() override { delete widget.data(); }

    QWidget* Widget() override { return widget.data(); }
    void SetSite(ui::IControlSite* s) override {
        site = s;
        sites.push_back(s != nullptr);
    }
    // What the control does when its own logic wants another place.
    void AskToMove(const QRect& rect) {
        if (site != nullptr) {
            site->OnPosRectChange(rect);
        }
    }

    QPointer<QWidget> widget;
    ui::IControlSite* site = nullptr;
    std::vector<bool> sites;
};

ComPtr<TestControl> MakeControl(bool withWidget = true) {
    return plat::com::MakeObject<TestControl>(withWidget);
}

} // namespace

// Catches a hosted widget that is not put into the owner window where, under
// the id and name, the container asked, or a control's request to move that
// the container ignores, or a focus report that is lost.
TEST(ControlHostTest, PlacesTheControlAndMovesItOnRequest) {
    ui::test::App();
    QWidget owner;
    owner.resize(400, 300);
    ui::ControlHost host(owner);
    auto control = MakeControl();
    ASSERT_TRUE(host.Attach(*control.Get(), 5011, "Tasko_wizards", QRect(0, 0, 10, 10)));
    QWidget* widget = control->widget.data();
    EXPECT_EQ(widget->parentWidget(), &owner);
    EXPECT_EQ(ui::FindControl(&owner, 5011), widget);
    EXPECT_EQ(widget->objectName(), "Tasko_wizards");
    EXPECT_EQ(widget->geometry(), QRect(0, 0, 10, 10));
    EXPECT_FALSE(widget->isHidden());
    ASSERT_NE(control->site, nullptr);
    EXPECT_EQ(control->site->OwnerWindow(), &owner);

    control->AskToMove(QRect(20, 30, 200, 100));
    EXPECT_EQ(widget->geometry(), QRect(20, 30, 200, 100));
    control->AskToMove(QRect(50, 60, -40, -50)); // corners given the other way round
    EXPECT_EQ(widget->geometry(), QRect(10, 10, 40, 50));
    EXPECT_FALSE(host.ControlHasFocus());
    control->site->OnFocus(true);
    EXPECT_TRUE(host.ControlHasFocus());
    control->site->OnFocus(false);
    EXPECT_FALSE(host.ControlHasFocus());
}

// Catches a container that keeps (and later calls) a control without a
// widget, or that holds a reference that keeps it alive.
TEST(ControlHostTest, AControlWithoutAWidgetIsNotHosted) {
    ui::test::App();
    QWidget owner;
    ui::ControlHost host(owner);
    auto control = MakeControl(false);
    EXPECT_FALSE(host.Attach(*control.Get(), 5676, "SnapshotManagerOCXInstance", QRect(0, 0, 10, 10)));
    EXPECT_FALSE(host.IsHosting());
    EXPECT_TRUE(control->sites.empty());
    control->AddRef();
    EXPECT_EQ(control->Release(), 1u) << "only the test holds the control";
}

// Catches a freed site or widget used when either side goes first: the
// container, the control's widget, the owner window, or the control itself
// after the container let it go.
TEST(ControlHostTest, EitherSideMayGoFirst) {
    ui::test::App();
    enum class First { Host, ControlWidget, Owner };
    for (const First first : {First::Host, First::ControlWidget, First::Owner}) {
        SCOPED_TRACE(static_cast<int>(first));
        auto owner = std::make_unique<QWidget>();
        auto host = std::make_unique<ui::ControlHost>(*owner);
        auto control = MakeControl();
        ASSERT_TRUE(host->Attach(*control.Get(), 5011, "c", QRect(0, 0, 10, 10)));
        switch (first) {
        case First::Host:
            host.reset();
            // The widget is the control's again, out of the owner window.
            ASSERT_NE(control->widget, nullptr);
            EXPECT_EQ(control->widget->parentWidget(), nullptr);
            owner.reset();
            EXPECT_NE(control->widget, nullptr) << "the owner deleted the control's widget";
            break;
        case First::ControlWidget:
            delete control->widget.data();
            EXPECT_EQ(host->HostedWidget(), nullptr);
            control->AskToMove(QRect(1, 1, 5, 5));
            host.reset();
            owner.reset();
            break;
        case First::Owner:
            owner.reset();
            EXPECT_EQ(control->widget, nullptr);
            ASSERT_NE(control->site, nullptr);
            EXPECT_EQ(control->site->OwnerWindow(), nullptr);
            control->AskToMove(QRect(1, 1, 5, 5));
            host.reset();
            break;
        }
        EXPECT_EQ(control->site, nullptr) << "the control keeps a site that is gone";
        EXPECT_EQ(control->sites, (std::vector<bool>{true, false}));
        control->AskToMove(QRect(2, 2, 5, 5));
        control->AddRef();
        EXPECT_EQ(control->Release(), 1u) << "the container still holds the control";
    }
}

// Catches a second control that is hosted while the first keeps its site.
TEST(ControlHostTest, AttachingAnotherControlLetsTheFirstGo) {
    ui::test::App();
    QWidget owner;
    ui::ControlHost host(owner);
    auto first = MakeControl();
    auto second = MakeControl();
    ASSERT_TRUE(host.Attach(*first.Get(), 1, "a", QRect(0, 0, 10, 10)));
    ASSERT_TRUE(host.Attach(*second.Get(), 2, "b", QRect(0, 0, 10, 10)));
    EXPECT_EQ(first->site, nullptr);
    EXPECT_EQ(first->widget->parentWidget(), nullptr);
    EXPECT_EQ(host.HostedWidget(), second->widget.data());
}
