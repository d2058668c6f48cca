#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/messages/MessageLoop.h"
#include "platform/net/Poll.h"
#include "platform/net/SocketError.h"
#include "platform/net/SocketNotifier.h"
#include "platform/net/tests/LoopbackHelpers.h"

namespace {

using nettest::ConnectedPair;
using nettest::Listener;
using nettest::MakeConnectedPair;

constexpr std::uint32_t kWaitMs = 5000;
// How long "nothing more arrives" is watched for.
constexpr std::uint32_t kQuietMs = 100;

struct Note {
    unsigned event;
    int error;
    std::thread::id thread;
};

// Records every notification of one watched socket.
struct Recorder {
    std::vector<Note> notes;

    plat::SocketNotifier::Callback Callback() {
        return [this](unsigned event, int error) {
            notes.push_back({event, error, std::this_thread::get_id()});
        };
    }
    int Count(unsigned event) const {
        int n = 0;
        for (const Note& note : notes) {
            n += note.event == event ? 1 : 0;
        }
        return n;
    }
    const Note* Last(unsigned event) const {
        for (auto it = notes.rbegin(); it != notes.rend(); ++it) {
            if (it->event == event) {
                return &*it;
            }
        }
        return nullptr;
    }
};

class SocketNotifierTest : public ::testing::Test {
protected:
    bool WaitFor(Recorder& recorder, unsigned event, int count = 1) {
        return loop_.RunUntil([&] { return recorder.Count(event) >= count; }, kWaitMs);
    }
    void RunQuietly() { loop_.RunFor(kQuietMs); }

    plat::MessageLoop loop_;
};

// Catches notifications delivered on the poller's thread instead of the watching
// thread, and a connect reported before it completes: the connect runs on a worker,
// FD_CONNECT (0) and then one FD_WRITE arrive on the owner's loop.
TEST_F(SocketNotifierTest, ConnectReportedOnOwnerThread) {
    Listener listener;
    plat::Socket client = plat::Socket::CreateTcp();
    Recorder recorder;
    ASSERT_TRUE(plat::SocketNotifier::Watch(
        client.Fd(), plat::FD_CONNECT | plat::FD_READ | plat::FD_WRITE | plat::FD_CLOSE,
        recorder.Callback()));
    EXPECT_TRUE(client.IsNonBlocking()); // watching makes it asynchronous
    RunQuietly();
    EXPECT_TRUE(recorder.notes.empty()); // an unconnected socket is silent

    std::thread worker([&] {
        const bool connected = client.Connect(listener.address);
        EXPECT_TRUE(connected || plat::WsaGetLastError() == plat::WSAEWOULDBLOCK);
    });
    worker.join();
    ASSERT_TRUE(WaitFor(recorder, plat::FD_WRITE));
    ASSERT_GE(recorder.notes.size(), 2u);
    EXPECT_EQ(recorder.notes[0].event, plat::FD_CONNECT);
    EXPECT_EQ(recorder.notes[0].error, 0);
    EXPECT_EQ(recorder.notes[1].event, plat::FD_WRITE);
    for (const Note& note : recorder.notes) {
        EXPECT_EQ(note.thread, std::this_thread::get_id());
    }
    RunQuietly();
    EXPECT_EQ(recorder.Count(plat::FD_WRITE), 1); // writable is not repeated
    plat::SocketNotifier::Unwatch(client.Fd());
}

// Catches a failed asynchronous connect that is reported as success or not at all.
TEST_F(SocketNotifierTest, ConnectRefusedReported) {
    const plat::SockAddrV4 nobody = nettest::UnusedLoopbackAddress();
    plat::Socket client = plat::Socket::CreateTcp();
    Recorder recorder;
    ASSERT_TRUE(
        plat::SocketNotifier::Watch(client.Fd(), plat::FD_CONNECT | plat::FD_CLOSE, recorder.Callback()));
    if (!client.Connect(nobody) && plat::WsaGetLastError() != plat::WSAEWOULDBLOCK) {
        // Refused at once: the call reports it and no notification follows.
        EXPECT_EQ(plat::WsaGetLastError(), plat::WSAECONNREFUSED);
        RunQuietly();
        EXPECT_TRUE(recorder.notes.empty());
        return;
    }
    ASSERT_TRUE(WaitFor(recorder, plat::FD_CONNECT));
    EXPECT_EQ(recorder.Last(plat::FD_CONNECT)->error, plat::WSAECONNREFUSED);
    RunQuietly();
    EXPECT_EQ(recorder.notes.size(), 1u);
}

// Catches a read notification that floods the owner while nobody reads, or that is
// lost after a partial read or for data arriving later.
TEST_F(SocketNotifierTest, OneReadNotificationPerReceive) {
    ConnectedPair pair = MakeConnectedPair();
    Recorder recorder;
    ASSERT_TRUE(
        plat::SocketNotifier::Watch(pair.client.Fd(), plat::FD_READ | plat::FD_CLOSE, recorder.Callback()));
    ASSERT_EQ(nettest::SendText(pair.server, "0123456789"), 10);
    ASSERT_TRUE(WaitFor(recorder, plat::FD_READ));
    RunQuietly();
    EXPECT_EQ(recorder.Count(plat::FD_READ), 1); // unread data: no second notification

    char buffer[4];
    ASSERT_EQ(pair.client.Recv(buffer, 4), 4); // partial read: the rest is announced
    ASSERT_TRUE(WaitFor(recorder, plat::FD_READ, 2));
    EXPECT_EQ(nettest::RecvText(pair.client), "456789");
    RunQuietly();
    EXPECT_EQ(recorder.Count(plat::FD_READ), 2); // all read: silence

    ASSERT_EQ(nettest::SendText(pair.server, "later"), 5);
    ASSERT_TRUE(WaitFor(recorder, plat::FD_READ, 3));
    EXPECT_EQ(nettest::RecvText(pair.client), "later");
    EXPECT_EQ(recorder.Count(plat::FD_CLOSE), 0);
    plat::SocketNotifier::Unwatch(pair.client.Fd());
}

// Catches a lost notification when a worker reads before the owner's callback has
// run (the transport's reads happen on its worker): the data sent after that read
// must still be announced.
TEST_F(SocketNotifierTest, ReadOnWorkerBeforeCallbackStillRearms) {
    ConnectedPair pair = MakeConnectedPair();
    Recorder recorder;
    std::atomic<bool> posted{false};
    loop_.SetWakeupHandler([&] { posted = true; });
    ASSERT_TRUE(plat::SocketNotifier::Watch(pair.client.Fd(), plat::FD_READ, recorder.Callback()));
    ASSERT_EQ(nettest::SendText(pair.server, "first"), 5);
    for (int i = 0; i < 5000 && !posted; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(posted);
    std::string readByWorker;
    std::thread worker([&] { readByWorker = nettest::RecvText(pair.client); });
    worker.join();
    EXPECT_EQ(readByWorker, "first");
    ASSERT_TRUE(WaitFor(recorder, plat::FD_READ)); // the notification queued earlier
    ASSERT_EQ(nettest::SendText(pair.server, "second"), 6);
    ASSERT_TRUE(WaitFor(recorder, plat::FD_READ, 2));
    EXPECT_EQ(nettest::RecvText(pair.client), "second");
    loop_.SetWakeupHandler(nullptr);
    plat::SocketNotifier::Unwatch(pair.client.Fd());
}

// Catches an orderly close that is reported before the data sent ahead of it has been
// read (the last packets would be lost), or reported with an error.
TEST_F(SocketNotifierTest, PeerCloseAfterDataReadGivesClose0) {
    ConnectedPair pair = MakeConnectedPair();
    Recorder recorder;
    ASSERT_TRUE(
        plat::SocketNotifier::Watch(pair.client.Fd(), plat::FD_READ | plat::FD_CLOSE, recorder.Callback()));
    ASSERT_EQ(nettest::SendText(pair.server, "last words"), 10);
    pair.server.Close();
    ASSERT_TRUE(WaitFor(recorder, plat::FD_READ));
    RunQuietly();
    EXPECT_EQ(recorder.Count(plat::FD_CLOSE), 0);
    EXPECT_EQ(nettest::RecvText(pair.client), "last words");
    ASSERT_TRUE(WaitFor(recorder, plat::FD_CLOSE));
    EXPECT_EQ(recorder.Last(plat::FD_CLOSE)->error, 0);
    RunQuietly();
    EXPECT_EQ(recorder.Count(plat::FD_CLOSE), 1);
    EXPECT_EQ(recorder.notes.back().event, plat::FD_CLOSE); // nothing after the close
}

// Catches a reset that is reported as an orderly close (10054 expected) and a close
// after this side's own shutdown that never comes (the transport waits for it).
TEST_F(SocketNotifierTest, ResetAndLocalShutdownGiveClose) {
    {
        ConnectedPair pair = MakeConnectedPair();
        Recorder recorder;
        ASSERT_TRUE(plat::SocketNotifier::Watch(pair.client.Fd(), plat::FD_READ | plat::FD_CLOSE,
                                                recorder.Callback()));
        ASSERT_TRUE(pair.server.SetLinger(0));
        pair.server.Close();
        ASSERT_TRUE(WaitFor(recorder, plat::FD_CLOSE));
        EXPECT_EQ(recorder.Last(plat::FD_CLOSE)->error, plat::WSAECONNRESET);
    }
    {
        ConnectedPair pair = MakeConnectedPair();
        Recorder recorder;
        ASSERT_TRUE(plat::SocketNotifier::Watch(pair.client.Fd(), plat::FD_READ | plat::FD_CLOSE,
                                                recorder.Callback()));
        ASSERT_TRUE(pair.client.Shutdown(plat::ShutdownHow::Both));
        ASSERT_TRUE(WaitFor(recorder, plat::FD_CLOSE));
        EXPECT_EQ(recorder.Last(plat::FD_CLOSE)->error, 0);
    }
}

// Catches a write notification that never comes back after a send would block (the
// transport's writer would time out) or that repeats while nothing blocked.
TEST_F(SocketNotifierTest, WriteRearmedAfterWouldBlock) {
    ConnectedPair pair = MakeConnectedPair();
    Recorder recorder;
    ASSERT_TRUE(pair.client.SetSendBufferSize(4096));
    ASSERT_TRUE(plat::SocketNotifier::Watch(pair.client.Fd(), plat::FD_WRITE, recorder.Callback()));
    ASSERT_TRUE(WaitFor(recorder, plat::FD_WRITE)); // connected and writable: once
    RunQuietly();
    EXPECT_EQ(recorder.Count(plat::FD_WRITE), 1); // no send blocked: no repeat
    std::vector<char> chunk(65536, 'x');
    while (pair.client.Send(chunk.data(), chunk.size()) != plat::kSocketError) {
    }
    ASSERT_EQ(plat::WsaGetLastError(), plat::WSAEWOULDBLOCK);

    std::thread drain([&] {
        ASSERT_TRUE(pair.server.SetNonBlocking(true));
        std::vector<char> sink(65536);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            if (pair.server.Recv(sink.data(), sink.size()) == plat::kSocketError) {
                if (plat::WaitReadable(pair.server.Fd(), 200) != plat::PollResult::Ready) {
                    return; // everything drained
                }
            }
        }
    });
    EXPECT_TRUE(WaitFor(recorder, plat::FD_WRITE, 2));
    drain.join();
    RunQuietly();
    EXPECT_EQ(recorder.Count(plat::FD_WRITE), 2); // one per blocked send
    plat::SocketNotifier::Unwatch(pair.client.Fd());
}

// Catches a callback that still runs after Unwatch although its notification was
// already queued (use-after-free of the owner; ASan reports it).
TEST_F(SocketNotifierTest, NoCallbackAfterUnwatch) {
    ConnectedPair pair = MakeConnectedPair();
    std::atomic<bool> posted{false};
    loop_.SetWakeupHandler([&] { posted = true; });
    auto owner = std::make_unique<Recorder>();
    Recorder* raw = owner.get();
    ASSERT_TRUE(plat::SocketNotifier::Watch(
        pair.client.Fd(), plat::FD_READ | plat::FD_CLOSE, [raw](unsigned event, int error) {
            raw->notes.push_back({event, error, std::this_thread::get_id()});
        }));
    ASSERT_EQ(nettest::SendText(pair.server, "queued"), 6);
    for (int i = 0; i < 5000 && !posted; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(posted); // the notification sits in the owner's queue
    plat::SocketNotifier::Unwatch(pair.client.Fd());
    EXPECT_FALSE(plat::SocketNotifier::IsWatched(pair.client.Fd()));
    owner.reset();
    pair.server.Close();
    loop_.RunFor(kQuietMs); // a stray callback would write into freed memory
    loop_.SetWakeupHandler(nullptr);
}

// Catches a watch that outlives its socket: closing a plat::Socket must end the watch
// so that the descriptor number, when reused, is not reported to the old owner.
TEST_F(SocketNotifierTest, ClosingTheSocketEndsTheWatch) {
    ConnectedPair pair = MakeConnectedPair();
    Recorder recorder;
    const int fd = pair.client.Fd();
    ASSERT_TRUE(plat::SocketNotifier::Watch(fd, plat::FD_READ | plat::FD_CLOSE, recorder.Callback()));
    EXPECT_TRUE(plat::SocketNotifier::IsWatched(fd));
    pair.client.Close();
    EXPECT_FALSE(plat::SocketNotifier::IsWatched(fd));
    RunQuietly();
    EXPECT_TRUE(recorder.notes.empty());
}

// Catches watches that cannot be made or crash when the owner's loop is gone: the
// watch ends quietly at its next notification.
TEST_F(SocketNotifierTest, WatchNeedsALoopAndEndsWithIt) {
    ConnectedPair pair = MakeConnectedPair();
    bool watchedWithoutLoop = true;
    int errorWithoutLoop = 0;
    std::thread noLoop([&] {
        watchedWithoutLoop =
            plat::SocketNotifier::Watch(pair.client.Fd(), plat::FD_READ, [](unsigned, int) {});
        errorWithoutLoop = plat::WsaGetLastError();
    });
    noLoop.join();
    EXPECT_FALSE(watchedWithoutLoop);
    EXPECT_EQ(errorWithoutLoop, plat::WSAEINVAL);

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    EXPECT_FALSE(plat::SocketNotifier::Watch(pipeFds[0], plat::FD_READ, [](unsigned, int) {}));
    EXPECT_EQ(plat::WsaGetLastError(), plat::WSAENOTSOCK);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);

    std::atomic<int> calls{0};
    std::thread shortLived([&] {
        plat::MessageLoop loop;
        EXPECT_TRUE(plat::SocketNotifier::Watch(pair.client.Fd(), plat::FD_READ,
                                                [&calls](unsigned, int) { calls.fetch_add(1); }));
    });
    shortLived.join();
    ASSERT_EQ(nettest::SendText(pair.server, "anyone?"), 7);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (plat::SocketNotifier::IsWatched(pair.client.Fd()) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(plat::SocketNotifier::IsWatched(pair.client.Fd()));
    EXPECT_EQ(calls.load(), 0);
}

} // namespace
