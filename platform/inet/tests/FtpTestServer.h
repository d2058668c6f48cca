#pragma once

// Starts the loopback FTP test server (python3-pyftpdlib) on a free port and
// stops it when the object goes away. Header-only so that other folders'
// tests can start it too.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace plat::test {

class FtpTestServer {
public:
    // mode: "" (a plain passive server), "foreign-pasv" or "slow" (see the script).
    FtpTestServer(const std::string& root, const std::string& user, const std::string& password,
                  const std::string& mode = "") {
        int out[2];
        if (::pipe(out) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string script = KX_FTP_TEST_SERVER;
        const char* argv[] = {"/usr/bin/python3", script.c_str(), root.c_str(), user.c_str(), password.c_str(),
                              mode.c_str(), nullptr};
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // The server prints its port once it listens.
        std::string line;
        char c = 0;
        while (::read(out[0], &c, 1) == 1 && c != '\n') {
            line.push_back(c);
        }
        ::close(out[0]);
        m_port = line.empty() ? 0 : std::atoi(line.c_str());
    }
    ~FtpTestServer() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    FtpTestServer(const FtpTestServer&) = delete;
    FtpTestServer& operator=(const FtpTestServer&) = delete;

    bool Running() const { return m_pid > 0 && m_port > 0; }
    int Port() const { return m_port; }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

} // namespace plat::test
