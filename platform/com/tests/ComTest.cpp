/*
 * Tests COM types through their public calls: variant and text conversion, memory streams,
 * connection points and the class table. The two connection tests advise a TestSink on a Source,
 * fire through its point and then read back what the sink recorded. TestSink also serves as the
 * class that the class table creates, so its FindInterface decides which interface requests
 * succeed there.
 */
#include "platform/com/ClassTable.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/Dispatch.h"
#include "platform/com/LoopApartment.h"
#include "platform/com/Stream.h"
#include "platform/com/Variant.h"
#include "platform/messages/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace plat::com;

namespace {

constexpr IID IID_ITestSink{0x1111, 0x2222};

class ITestSink : public IUnknown {
public:
    static constexpr IID kIID = IID_ITestSink;
    virtual HRESULT Ping(int value) = 0;
};

// A sink that records each Ping before it returns result. A call that answers E_FAIL therefore
// still shows in calls, and thread tells where the latest call ran.
class TestSink : public ITestSink {
public:
    HRESULT Ping(int value) override {
        calls.push_back(value);
        thread = std::this_thread::get_id();
        return result;
    }
    std::vector<int> calls;
    std::thread::id thread;
    HRESULT result = S_OK;

protected:
    // The cast fixes which interface the untyped pointer stands for; a caller that gets a void*
    // back cannot adjust it later.
    void* FindInterface(const IID& iid) {
        return iid == IID_IUnknown || iid == IID_ITestSink ? static_cast<ITestSink*>(this) : nullptr;
    }
};

// Answers for IID_IUnknown alone, so a connection point that wants ITestSink has to refuse it.
class Plain : public IUnknown {
protected:
    void* FindInterface(const IID& iid) { return iid == IID_IUnknown ? this : nullptr; }
};

class Source : public IUnknown {
public:
    Source() : point(*this, IID_ITestSink) {}
    ConnectionPoint point;

protected:
    void* FindInterface(const IID& iid) { return iid == IID_IUnknown ? this : nullptr; }
};

} // namespace

// Catches conversions that accept garbage or lose range checks.
TEST(Variant, ChangeTypeToI4Table) {
    // out counts only in rows that expect S_OK; the 0 in failing rows is a filler that the loop
    // does not compare.
    struct Case {
        Variant in;
        HRESULT hr;
        int32_t out;
    };
    const Case cases[] = {
        {Variant::I4(-7), S_OK, -7},
        {Variant::I2(-2), S_OK, -2},
        {Variant::Text(" 7 "), S_OK, 7},
        {Variant::Text("-12"), S_OK, -12},
        {Variant::Text("7x"), DISP_E_TYPEMISMATCH, 0},
        {Variant::Text(""), DISP_E_TYPEMISMATCH, 0},
        {Variant::Text("99999999999"), DISP_E_OVERFLOW, 0},
        {Variant::R8(2.5), S_OK, 2},
        {Variant::R8(3.5), S_OK, 4},
        {Variant::Bool(true), S_OK, -1},
        {Variant::Fixed(VT_UI4, 0xFFFFFFFFu), DISP_E_OVERFLOW, 0},
        {Variant(), S_OK, 0},
        {Variant::Fixed(VT_NULL, 0), DISP_E_TYPEMISMATCH, 0},
    };
    for (const auto& c : cases) {
        int32_t out = 0;
        // All rows share this check, so the type word and text are printed to show which row
        // failed.
        EXPECT_EQ(c.hr, ChangeTypeToI4(c.in, out)) << c.in.vt << " " << c.in.str;
        if (c.hr == S_OK) {
            EXPECT_EQ(c.out, out);
        }
    }
}

// Catches broken surrogate handling or ill-formed input passing through.
TEST(Variant, Utf16ConversionRoundTripsAndRepairs) {
    const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80";
    const std::u16string units = Utf8ToUtf16(text);
    // The text holds sequences of one, two and four bytes. The first two take one unit each and
    // the last a surrogate pair: 1 + 1 + 2 = 4.
    EXPECT_EQ(4u, units.size());
    EXPECT_EQ(text, Utf16ToUtf8(units));
    EXPECT_EQ(u"\uFFFD", Utf8ToUtf16("\xFF"));
    EXPECT_EQ("\xEF\xBF\xBD", Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(0xD800))));
}

// Catches a memory stream that reads past its end or reports a short read as
// a full one.
TEST(Stream, ShortReadReportsTheCount) {
    auto s = CreateMemoryStream({1, 2, 3});
    uint8_t buffer[8] = {};
    // Starts at a value the stream cannot report, so a Read that leaves the count untouched is
    // noticed.
    uint32_t got = 99;
    EXPECT_EQ(S_OK, s->Read(buffer, 8, &got));
    EXPECT_EQ(3u, got);
    // At the end of the stream a read still succeeds, with a count of 0.
    EXPECT_EQ(S_OK, s->Read(buffer, 8, &got));
    EXPECT_EQ(0u, got);
}

// Catches advise/unadvise errors and a firing that does not stop at a failing sink.
TEST(ConnectionPoint, AdviseUnadviseAndFiringOrder) {
    auto source = MakeObject<Source>();
    auto first = MakeObject<TestSink>();
    auto second = MakeObject<TestSink>();
    auto plain = MakeObject<Plain>();
    uint32_t a = 0;
    uint32_t b = 0;
    uint32_t c = 0;
    EXPECT_EQ(CONNECT_E_CANNOTCONNECT, source->point.Advise(plain.Get(), &c));
    ASSERT_EQ(S_OK, source->point.Advise(first.Get(), &a));
    ASSERT_EQ(S_OK, source->point.Advise(second.Get(), &b));
    source->point.Fire<ITestSink>([](ITestSink* s) { return s->Ping(1); });
    // From here the first sink fails. Ping(2) reaches it and is recorded, but the firing ends
    // there, so second keeps just the 1.
    first->result = E_FAIL;
    source->point.Fire<ITestSink>([](ITestSink* s) { return s->Ping(2); });
    EXPECT_EQ((std::vector<int>{1, 2}), first->calls);
    EXPECT_EQ((std::vector<int>{1}), second->calls);
    EXPECT_EQ(S_OK, source->point.Unadvise(a));
    EXPECT_EQ(CONNECT_E_NOCONNECTION, source->point.Unadvise(a));
    EXPECT_EQ(CONNECT_E_NOCONNECTION, source->point.Unadvise(77));
    // The slot of a is free while second still holds b, so the new cookie must equal a.
    ASSERT_EQ(S_OK, source->point.Advise(first.Get(), &c));
    EXPECT_EQ(a, c); // the freed slot is reused
    source->point.Clear();
}

// Catches a sink advised from a loop thread being called on the firing thread,
// and a waiting loop thread that stops serving calls (the deadlock).
TEST(ConnectionPoint, SinkOfALoopThreadRunsThereWhileItWaits) {
    plat::MessageLoop loop;
    ASSERT_TRUE(EnterLoopApartment());
    auto source = MakeObject<Source>();
    auto sink = MakeObject<TestSink>();
    uint32_t cookie = 0;
    ASSERT_EQ(S_OK, source->point.Advise(sink.Get(), &cookie));
    // Atomic because the worker sets it while this thread polls it.
    std::atomic<bool> fired{false};
    std::thread worker([&] {
        source->point.Fire<ITestSink>([](ITestSink* s) { return s->Ping(5); });
        fired = true;
    });
    // A bare join here would hang: Fire waits for Ping to run on this thread, and nothing would
    // serve that call. Once fired is set, the worker has left Fire and join has little left to
    // wait for.
    WaitServingCalls([&] { return fired.load(); }, [] {});
    worker.join();
    EXPECT_EQ((std::vector<int>{5}), sink->calls);
    EXPECT_EQ(std::this_thread::get_id(), sink->thread);
    source->point.Clear();
    LeaveApartment();
}

// Catches the class table failing to find a class by either ProgID, or making
// up one it does not have.
TEST(ClassTable, CreatesByProgId) {
    const CLSID clsid{0xABC, 0xDEF};
    RegisterClass(clsid, "ComTest.Sink", "ComTest.Sink.1", [](const IID& iid, void** ppv) {
        // The temporary pointer lets go of the object when the statement ends; the reference taken
        // by QueryInterface keeps it alive for the caller.
        return MakeObject<TestSink>()->QueryInterface(iid, ppv);
    });
    ComPtr<ITestSink> sink;
    EXPECT_EQ(S_OK, CreateInstance("ComTest.Sink", sink));
    EXPECT_EQ(S_OK, CreateInstance("ComTest.Sink.1", sink));
    EXPECT_EQ(S_OK, sink->Ping(1));
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CreateInstance("NoSuchModule.Thing", sink));
    ComPtr<IDispatch> dispatch;
    // The class is found but TestSink does not answer for IDispatch, so the error differs from
    // that of an unknown ProgID.
    EXPECT_EQ(E_NOINTERFACE, CreateInstance("ComTest.Sink", dispatch));
    UnregisterClass(clsid);
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CreateInstance("ComTest.Sink", sink));
}
