#pragma once

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace nodaratest {

// A peer program (a Python script) driven over its stdin and heard over its stdout, one line at
// a time. Each line is kept with the value of a clock of the test's choice when it arrived.
class ScriptPeer {
public:
    struct Line {
        std::string text;
        uint64_t stamp = 0;
    };
    using Clock = std::function<uint64_t()>;

    ScriptPeer(const std::vector<std::string>& arguments, Clock clock) : clock_(std::move(clock)) {
        // A peer that has already ended must not take the test down with it.
        std::signal(SIGPIPE, SIG_IGN);
        int toChild[2];
        int fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        posix_spawn_file_actions_addclose(&actions, toChild[1]);
        posix_spawn_file_actions_addclose(&actions, fromChild[0]);
        std::vector<char*> argv;
        for (const std::string& a : arguments) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        in_ = toChild[1];
        out_ = fromChild[0];
        reader_ = std::thread([this] { ReadLines(); });
    }

    ~ScriptPeer() {
        Command("quit");
        ::close(in_);
        if (pid_ > 0) {
            for (int i = 0; i < 50 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (reader_.joinable()) {
            reader_.join();
        }
        ::close(out_);
    }

    bool Started() const { return pid_ > 0; }

    void Command(const std::string& line) {
        const std::string text = line + "\n";
        [[maybe_unused]] const ssize_t n = ::write(in_, text.data(), text.size());
    }

    // The first unread line that starts with prefix, waiting up to timeoutMs of real time; lines
    // before it are passed over. An empty text when none came.
    Line Expect(const std::string& prefix, int timeoutMs = 20000) {
        std::unique_lock<std::mutex> lock(mutex_);
        Line found;
        cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            while (!lines_.empty()) {
                Line line = std::move(lines_.front());
                lines_.pop_front();
                if (line.text.rfind(prefix, 0) == 0) {
                    found = std::move(line);
                    return true;
                }
            }
            return closed_;
        });
        return found;
    }

    // Every line that has come so far and starts with prefix, taken out of the queue.
    std::vector<Line> Take(const std::string& prefix) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Line> taken;
        for (auto it = lines_.begin(); it != lines_.end();) {
            if (it->text.rfind(prefix, 0) == 0) {
                taken.push_back(*it);
                it = lines_.erase(it);
            } else {
                ++it;
            }
        }
        return taken;
    }

    // Lets lines in flight arrive: waits until the peer has been silent for quietMs.
    void Settle(int quietMs = 150) {
        for (;;) {
            const size_t before = Count();
            std::this_thread::sleep_for(std::chrono::milliseconds(quietMs));
            if (Count() == before) {
                return;
            }
        }
    }

    static std::vector<std::string> Words(const std::string& text) {
        std::istringstream in(text);
        std::vector<std::string> words;
        for (std::string w; in >> w;) {
            words.push_back(w);
        }
        return words;
    }

private:
    size_t Count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_.size() + received_;
    }

    void ReadLines() {
        std::string pending;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(out_, buffer, sizeof(buffer));
            if (n <= 0) {
                break;
            }
            pending.append(buffer, static_cast<size_t>(n));
            for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
                Line line{pending.substr(0, end), clock_()};
                pending.erase(0, end + 1);
                std::lock_guard<std::mutex> lock(mutex_);
                lines_.push_back(std::move(line));
                ++received_;
                cv_.notify_all();
            }
        }
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        cv_.notify_all();
    }

    Clock clock_;
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Line> lines_;
    size_t received_ = 0;
    bool closed_ = false;
};

} // namespace nodaratest
