#pragma once

#include "platform/com/ClassTable.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Stream.h"
#include "ui/ControlHost.h"

#include <gtest/gtest.h>

#include <string_view>

// What a container sees of a hosted control's object (ui::DispatchControl):
// the interfaces it answers, its connection point and its members by name.
// The control tests check their own control with it.
namespace ui::test {

struct HostView {
    // The control's own dispatch interface and its event interface.
    plat::com::IID dispatch;
    plat::com::IID events;
    // What the connection point asks an advised sink for.
    plat::com::IID sinks;
    // One member, spelt in another case than the control's table, and its id.
    std::string_view member;
    plat::com::DISPID memberId = 0;
    // Answers IPersistStreamInit.
    bool persists = false;
};

// An event sink that answers IUnknown, IDispatch and one event interface.
class EventInterfaceSink : public plat::com::IDispatch {
public:
    explicit EventInterfaceSink(const plat::com::IID& events) : events_(events) {}
    void* FindInterface(const plat::com::IID& iid) {
        return iid == plat::com::IID_IUnknown || iid == plat::com::IID_IDispatch || iid == events_
                   ? static_cast<plat::com::IDispatch*>(this)
                   : nullptr;
    }
    HRESULT GetIDsOfNames(std::string_view, plat::com::DISPID*) override {
        return plat::com::DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(plat::com::DISPID, uint16_t, std::span<const plat::com::Variant>,
                   plat::com::Variant*) override {
        return plat::com::S_OK;
    }

private:
    plat::com::IID events_;
};

// Advises sink on the control's connection point for IDispatch, as a
// container does; the first failure on the way, S_OK once advised.
inline HRESULT AdviseOnDispatchPoint(plat::com::IDispatch& control, plat::com::IUnknown& sink) {
    plat::com::ComPtr<plat::com::IConnectionPointContainer> container;
    HRESULT hr = control.QueryInterface(plat::com::IID_IConnectionPointContainer, container.AsOut());
    if (plat::com::Failed(hr)) {
        return hr;
    }
    plat::com::ComPtr<plat::com::IConnectionPoint> point;
    hr = container->FindConnectionPoint(plat::com::IID_IDispatch, point.ReleaseAndGetAddressOf());
    if (plat::com::Failed(hr)) {
        return hr;
    }
    uint32_t cookie = 0;
    return point->Advise(&sink, &cookie);
}

// Creates the control by ProgID and checks what a container sees of it
// (gtest failures name the interface or member that differs).
inline void ExpectHostView(std::string_view progId, const HostView& view) {
    namespace com = plat::com;
    com::ComPtr<com::IDispatch> control;
    ASSERT_EQ(com::CreateInstance(progId, control), com::S_OK);

    // Every way to the dispatch interface gives the same pointer; the
    // event interface and the point's own are not the control's.
    enum class Answer { Dispatch, Other, None };
    const struct {
        const char* name;
        com::IID iid;
        Answer answer;
    } interfaces[] = {
        {"IUnknown", com::IID_IUnknown, Answer::Dispatch},
        {"IDispatch", com::IID_IDispatch, Answer::Dispatch},
        {"own dispatch interface", view.dispatch, Answer::Dispatch},
        {"IConnectionPointContainer", com::IID_IConnectionPointContainer, Answer::Other},
        {"IHostedControl", IID_IHostedControl, Answer::Other},
        {"IPersistStreamInit", com::IID_IPersistStreamInit, view.persists ? Answer::Other : Answer::None},
        {"event interface", view.events, Answer::None},
        {"IConnectionPoint", com::IID_IConnectionPoint, Answer::None},
    };
    for (const auto& row : interfaces) {
        void* got = reinterpret_cast<void*>(1);
        const HRESULT hr = control->QueryInterface(row.iid, &got);
        if (row.answer == Answer::None) {
            EXPECT_EQ(hr, com::E_NOINTERFACE) << row.name;
            EXPECT_EQ(got, nullptr) << row.name;
            continue;
        }
        ASSERT_EQ(hr, com::S_OK) << row.name;
        ASSERT_NE(got, nullptr) << row.name;
        EXPECT_EQ(got == control.Get(), row.answer == Answer::Dispatch) << row.name;
        static_cast<com::IUnknown*>(got)->Release();
    }
    EXPECT_EQ(control->QueryInterface(com::IID_IDispatch, nullptr), com::E_POINTER);

    // One point, found for IDispatch and for the event interface alike.
    com::ComPtr<com::IConnectionPointContainer> container;
    ASSERT_EQ(control.As(container), com::S_OK);
    com::ComPtr<com::IConnectionPoint> byDispatch;
    com::ComPtr<com::IConnectionPoint> byEvents;
    ASSERT_EQ(container->FindConnectionPoint(com::IID_IDispatch, byDispatch.ReleaseAndGetAddressOf()),
              com::S_OK);
    ASSERT_EQ(container->FindConnectionPoint(view.events, byEvents.ReleaseAndGetAddressOf()), com::S_OK);
    EXPECT_EQ(byDispatch.Get(), byEvents.Get());
    com::IID asked = com::IID_NULL;
    EXPECT_EQ(byEvents->GetConnectionInterface(&asked), com::S_OK);
    EXPECT_EQ(asked, view.sinks) << "the interface the point asks sinks for";
    com::IConnectionPoint* none = byEvents.Get();
    EXPECT_EQ(container->FindConnectionPoint(view.dispatch, &none), com::CONNECT_E_NOCONNECTION);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(container->FindConnectionPoint(view.events, nullptr), com::E_POINTER);

    // Members by name without regard to case; nothing else.
    com::DISPID id = -1;
    EXPECT_EQ(control->GetIDsOfNames(view.member, &id), com::S_OK);
    EXPECT_EQ(id, view.memberId) << view.member;
    EXPECT_EQ(control->GetIDsOfNames("NoSuchMember", &id), com::DISP_E_UNKNOWNNAME);
    EXPECT_EQ(control->GetIDsOfNames(view.member, nullptr), com::E_POINTER);
    EXPECT_EQ(control->Invoke(0x7FFF0001, com::DISPATCH_METHOD, {}, nullptr), com::DISP_E_MEMBERNOTFOUND);

    // The last release of the control lets its sinks go.
    const auto sink = com::MakeObject<EventInterfaceSink>(view.sinks);
    uint32_t cookie = 0;
    ASSERT_EQ(byEvents->Advise(sink.Get(), &cookie), com::S_OK);
    EXPECT_EQ(sink->AddRef(), 3u) << "the point holds the sink";
    sink->Release();
    byDispatch = {};
    byEvents = {};
    container = {};
    control = {};
    EXPECT_EQ(sink->AddRef(), 2u) << "the sink outlives its control";
    sink->Release();
}

} // namespace ui::test
