/*
 * Connects the PTZ keypad to the camera window being steered. Host commands enter the sink's
 * queue; the push that turns it non-empty posts kFlushMessage, and FlushHostCommands later empties
 * the queue into the keypad. In the other direction the keypad's event reaches OnSendCommand,
 * which routes it by the state of the window last stored by TakeWindow. The sink is a shared
 * object that can outlive the page, so its calls into the page first check a pointer that the
 * destructor clears.
 */
#include "client/view/PagePTZ.h"

#include <algorithm>

#include "client/hostcomm/MainWnd.h"
#include "client/hostcomm/VideoClient.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "client/view/CallWin.h"
#include "client/view/HostedControls.h"

#include <QPointer>
#include <QRect>
#include <QResizeEvent>
#include <QWidget>

// What the status window and the PTZ channel hold of the page: the queue, for
// any thread, and the page itself for the user-interface thread's calls.
class CPagePTZ::Sink : public ICallWinPTZPage, public IPTZCommandQueue {
public:
    explicit Sink(CPagePTZ& page) : m_page(&page) {}

    // Queueing goes on working after this, since QueueCommand touches only m_queue; the calls that
    // need the page do nothing from then on.
    void Detach() { m_page = nullptr; }
    CPTZHostQueue& Queue() { return m_queue; }

    void ShowForCamera(int window) override {
        if (m_page) {
            m_page->ShowForCamera(window);
        }
    }
    void Hide() override {
        if (m_page) {
            m_page->HidePage();
        }
    }
    void QueueCommand(int32_t ptzCode, int32_t hostCamera, const std::string& text) override {
        // This can run on a session's thread, so it must not look at m_page. A command dropped by
        // a full queue makes Push return false and posts nothing.
        if (m_queue.Push(static_cast<uint32_t>(ptzCode), static_cast<uint32_t>(hostCamera), text)) {
            hostcomm::PostToMainWnd(kFlushMessage, 0, 0);
        }
    }
    void QueuePTZCommand(int32_t ptzCode, int32_t hostCamera, const std::string& text) override {
        QueueCommand(ptzCode, hostCamera, text);
    }
    void FlushCommands() override {
        if (m_page) {
            m_page->FlushHostCommands();
        }
    }
    void SendCommand(int32_t ptzCode, int window, const std::string& text) override {
        if (m_page) {
            // The window must be set first: OnSendCommand takes its target from m_nWindow and
            // ignores the id, here -1.
            m_page->SetCameraWindow(window);
            m_page->OnSendCommand(ptzCode, -1, text);
        }
    }
    void SelectCamera(int window) override {
        if (m_page) {
            m_page->SetCameraWindow(window);
        }
    }
    void SetRealTimeControlMode(bool on) override {
        if (m_page) {
            m_page->SetRealTimeControlMode(on);
        }
    }

private:
    CPTZHostQueue m_queue;
    // User-interface thread only; the page detaches before it goes.
    QPointer<CPagePTZ> m_page;
};

CPagePTZ::CPagePTZ(Options options)
    : ui::PropertyPage(kTemplateId, "PTZ"), m_options(std::move(options)), m_sink(std::make_shared<Sink>(*this)) {
    if (!m_options.createControl) {
        m_options.createControl = []() -> std::unique_ptr<CPTZRemote> {
            auto control = std::make_unique<CPTZRemote>();
            // A control whose Create fails is discarded and null returned; the page then works
            // without a keypad, which is why m_control is tested before each use.
            return control->Create() ? std::move(control) : nullptr;
        };
    }
}

CPagePTZ::~CPagePTZ() {
    if (m_options.callWin != nullptr) {
        m_options.callWin->LeavePTZPage(m_sink.get());
    }
    // The queue was registered as a raw pointer, so it is withdrawn while m_sink still holds the
    // object. The page pointer is cleared before the keypad goes, so a sink call made during the
    // keypad's teardown finds no page.
    SetPTZCommandQueue(nullptr);
    m_sink->Detach();
    m_control.reset();
}

bool CPagePTZ::OnInitDialog() {
    ui::PropertyPage::OnInitDialog();
    if (m_options.callWin != nullptr) {
        m_options.callWin->SetPTZPage(m_sink);
    }
    SetPTZCommandQueue(m_sink.get());
    CreatePTZControl();
    // The keypad starts hidden and with real-time mode off; ShowForCamera makes it visible.
    if (m_control) {
        m_control->SetRealTimeControlMode(false);
        if (QWidget* widget = m_control->PlacedWidget()) {
            widget->hide();
        }
    }
    return true;
}

void CPagePTZ::CreatePTZControl() {
    m_control = m_options.createControl();
    if (!m_control) {
        return;
    }
    // A page without a height yet still gives a rectangle 1 high; resizeEvent sets the real size
    // later.
    const QRect area(0, 0, kControlRightEdge, std::max(1, height()));
    m_control->Place(*this, CPTZRemote::kControlId, CPTZRemote::kWindowName, area);
    if (QWidget* widget = m_control->PlacedWidget()) {
        widget->setStyleSheet(QStringLiteral("border: 1px solid gray"));
    }
    // The handler holds a QPointer instead of this, so an event that arrives after the page is
    // destroyed does nothing.
    QPointer<CPagePTZ> self(this);
    m_control->AdviseCommands([self](int32_t command, int32_t id, const std::string& data) {
        if (self) {
            self->OnSendCommand(command, id, data);
        }
    });
}

void CPagePTZ::resizeEvent(QResizeEvent* event) {
    ui::PropertyPage::resizeEvent(event);
    // The keypad keeps its own width: it moves the pages it does not show
    // sideways, out of that width.
    if (QWidget* widget = m_control ? m_control->PlacedWidget() : nullptr) {
        // A page 300 wide gives the keypad 300; one 900 wide gives it 400.
        widget->setGeometry(0, 0, std::min(kControlRightEdge, event->size().width()), event->size().height());
    }
}

void CPagePTZ::TakeWindow(int window) {
    // Stored even when no camera exists for the window; OnSendCommand looks the camera up again
    // and drops the command if there is still none.
    m_nWindow = window;
    if (m_options.isSingleHost && m_options.isSingleHost()) {
        if (const auto camera = GetVWnd(window)) {
            camera->ModifyState([window](VWndCameraState& s) { s.nHostCamera = window; });
        }
    }
}

void CPagePTZ::ShowForCamera(int window) {
    // Comes first because it may change the camera state read below, and because the window must
    // be taken even when there is no keypad to show.
    TakeWindow(window);
    const auto camera = GetVWnd(window);
    if (!m_control || !camera) {
        return;
    }
    // The keypad gets the device type less one: type 12 is passed as 11.
    m_control->ShowControl(camera->GetHostCamera(), camera->GetState().nPTZDeviceType - 1);
    if (QWidget* widget = m_control->PlacedWidget()) {
        widget->show();
    }
}

void CPagePTZ::SetCameraWindow(int window) {
    TakeWindow(window);
}

void CPagePTZ::HidePage() {
    if (QWidget* widget = m_control ? m_control->PlacedWidget() : nullptr) {
        widget->hide();
    }
}

bool CPagePTZ::IsControlShown() const {
    const QWidget* widget = m_control ? m_control->PlacedWidget() : nullptr;
    // isHidden reports the widget's own flag, so a keypad that is off screen only because a parent
    // is hidden still counts as shown.
    return widget != nullptr && !widget->isHidden();
}

void CPagePTZ::QueueHostCommand(int32_t command, int32_t camera, const std::string& text) {
    m_sink->QueueCommand(command, camera, text);
}

void CPagePTZ::FlushHostCommands() {
    // Taken out under the queue's lock, handed to the keypad outside it.
    for (const auto& command : m_sink->Queue().TakeAll()) {
        if (m_control) {
            m_control->NewCommand(static_cast<int32_t>(command->m_nCmd), static_cast<int32_t>(command->m_nID),
                                  command->m_pszData.get());
        }
    }
}

void CPagePTZ::OnSendCommand(int32_t command, int32_t /*id*/, const std::string& data) {
    const auto camera = GetVWnd(m_nWindow);
    if (!camera) {
        return;
    }
    // For a type 12 window with a session, command 21 goes to sendToHost and command 22 to
    // steerView.
    switch (RouteKeypadCommand(camera->GetState().nPTZDeviceType, command, camera->HasSession())) {
    case PTZRoute::SteerView:
        if (m_options.steerView) {
            m_options.steerView(m_nWindow, command, data);
        }
        break;
    case PTZRoute::Host:
        if (m_options.sendToHost) {
            m_options.sendToHost(m_nWindow, command, data);
        }
        break;
    case PTZRoute::Nowhere: break;
    }
}

void CPagePTZ::SetRealTimeControlMode(bool on) {
    if (m_control) {
        m_control->SetRealTimeControlMode(on);
    }
}
