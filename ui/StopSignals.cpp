/*
 * Carries SIGINT and SIGTERM out of the signal handler into the Qt event loop. The handler writes
 * to an eventfd, and the notifier watching it calls onStop from the event loop. The file-wide
 * descriptor and counter link the two, so one guard at a time can be in use.
 */
#include "ui/StopSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <memory>

#include <sys/eventfd.h>
#include <unistd.h>

namespace ui {

namespace {

std::atomic<int> g_stopFd{-1};
std::atomic<int> g_stopCount{0};

// Only async-signal-safe calls here.
extern "C" void OnStopSignal(int signal) {
    if (g_stopCount.fetch_add(1) > 0) {
        // The orderly close did not end the program: the signal's own ending.
        std::signal(signal, SIG_DFL);
        // The signal is blocked while its own handler runs, so the raised one takes effect when
        // this returns.
        std::raise(signal);
        return;
    }
    const int fd = g_stopFd.load();
    if (fd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
    }
}

} // namespace

struct StopSignals::Impl {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    std::function<void()> onStop;
};

StopSignals::StopSignals(std::function<void()> onStop) : m_impl(new Impl) {
    m_impl->onStop = std::move(onStop);
    m_impl->fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_impl->fd < 0) {
        return; // the signals keep their default
    }
    m_impl->notifier = std::make_unique<QSocketNotifier>(m_impl->fd, QSocketNotifier::Read);
    QObject::connect(m_impl->notifier.get(), &QSocketNotifier::activated, [impl = m_impl] {
        uint64_t count = 0;
        // Reading resets the eventfd to zero; otherwise it would stay readable and the notifier
        // would fire again and again.
        [[maybe_unused]] const ssize_t got = ::read(impl->fd, &count, sizeof count);
        if (impl->onStop) {
            impl->onStop();
        }
    });
    // Set before the handlers go in, so that a signal arriving at once finds them ready.
    g_stopCount = 0;
    g_stopFd = m_impl->fd;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

StopSignals::~StopSignals() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    g_stopFd = -1;
    // Must go before its descriptor is closed.
    m_impl->notifier.reset();
    if (m_impl->fd >= 0) {
        ::close(m_impl->fd);
    }
    delete m_impl;
}

} // namespace ui
