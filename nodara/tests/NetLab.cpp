/*
 * Builds a throwaway network inside forked children and carries the text of one test body back
 * over a pipe. Run forks an outer child that enters new namespaces; that child forks an inner one,
 * which runs the setup script, joins the requested network namespace and calls the body. The
 * result travels as one flag byte followed by the text, and end of file marks its end. The parent
 * reads until then or until the deadline, so the outer child and the parent both have to close
 * their copies of the write end.
 */
#include "nodara/tests/NetLab.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nodaratest {

namespace {

// wait_listen tries 100 times with 0.05 s pauses, which gives the limit of about 5 s. When it then
// returns 1, `sh -e` ends the script, so a server that never came up is reported as a failed
// setup.
const char* const kPrelude = R"SH(
export LAB=/run/lab
mkdir -p /run/netns $LAB
ns() { local name; for name in "$@"; do ip netns add "$name"; ip -n "$name" link set lo up; done; }
link() {
  ip link add "$2" type veth peer name "$5"
  ip link set "$2" netns "$1"; ip link set "$5" netns "$4"
  ip -n "$1" addr add "$3" dev "$2"; ip -n "$4" addr add "$6" dev "$5"
  ip -n "$1" link set "$2" up; ip -n "$4" link set "$5" up
}
start() { local ns="$1" name="$2"; shift 2; ip netns exec "$ns" "$@" >"$LAB/$name.log" 2>&1 & }
on() { local ns="$1"; shift; ip netns exec "$ns" "$@"; }
forward() { ip netns exec "$1" sh -c 'echo 1 > /proc/sys/net/ipv4/ip_forward'; }
wait_listen() {
  local i=0
  while [ $i -lt 100 ]; do
    if ip netns exec "$1" ss -Hln"$3" "sport = :$2" | grep -q .; then return 0; fi
    sleep 0.05; i=$((i+1))
  done
  echo "nothing listens on $2 in $1" >&2; return 1
}
wait_udp() { wait_listen "$1" "$2" u; }
wait_tcp() { wait_listen "$1" "$2" t; }
)SH";

// Opens existing files only (no O_CREAT) and hands over the text in a single write, because the
// kernel takes an id map in one write and refuses a second.
bool WriteFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// Becomes root of new user, mount and network namespaces; false when the system refuses.
bool EnterNamespaces(int extraFlags) {
    // The ids are read before unshare: inside a new user namespace without a map, getuid and
    // getgid return the overflow id instead.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWNET | extraFlags) != 0) {
        return false;
    }
    // An unprivileged process may write gid_map only after setgroups has been denied, so this line
    // has to come first.
    WriteFile("/proc/self/setgroups", "deny");
    // For uid 1000 the line is "0 1000 1": id 0 inside stands for 1000 outside, for a range of one
    // id.
    return WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

// Sends '1' or '0' and then the text, looping because a pipe may take only part of it at once.
// _exit skips the exit handlers and stdio buffers that the fork copied from the test process.
[[noreturn]] void SendAndExit(int fd, bool ok, const std::string& text) {
    const char flag = ok ? '1' : '0';
    (void)!::write(fd, &flag, 1);
    size_t off = 0;
    while (off < text.size()) {
        const ssize_t n = ::write(fd, text.data() + off, text.size() - off);
        if (n <= 0) {
            break;
        }
        off += static_cast<size_t>(n);
    }
    ::close(fd);
    ::_exit(0);
}

// Inside the new PID namespace (as its first process): builds the network and runs the body.
[[noreturn]] void RunLab(int fd, const std::string& setup, const std::string& ns,
                         const std::function<std::string()>& body) {
    // Making the mount tree private first keeps the later mounts from spreading to the host. The
    // tmpfs then hides the host's /run, which gives `ip netns` a writable /run/netns of its own.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("none", "/run", "tmpfs", 0, nullptr) != 0) {
        SendAndExit(fd, false, std::string("mount: ") + std::strerror(errno));
    }
    const std::string script = std::string(kPrelude) + setup;
    ::mkdir("/run/lab", 0755);
    {
        FILE* f = std::fopen("/run/lab/setup.sh", "w");
        if (f == nullptr) {
            SendAndExit(fd, false, "cannot write the setup script");
        }
        std::fputs(script.c_str(), f);
        std::fclose(f);
    }
    // The script's output goes to a log so that a failing command can be quoted in the result.
    const int rc = std::system("sh -e /run/lab/setup.sh >/run/lab/setup.log 2>&1");
    if (rc != 0) {
        std::string log;
        if (FILE* f = std::fopen("/run/lab/setup.log", "r")) {
            char line[512];
            while (std::fgets(line, sizeof(line), f) != nullptr) {
                log += line;
            }
            std::fclose(f);
        }
        SendAndExit(fd, false, "setup failed: " + log);
    }
    const std::string path = "/run/netns/" + ns;
    const int nsFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // This works only after the setup, which creates the namespace file. setns moves just the
    // calling thread, and the body runs on that thread.
    if (nsFd < 0 || ::setns(nsFd, CLONE_NEWNET) != 0) {
        SendAndExit(fd, false, "cannot enter " + ns);
    }
    ::close(nsFd);
    std::string output;
    // An exception from the body still counts as a completed run: ok is true and the text starts
    // with "exception: ".
    try {
        output = body();
    } catch (const std::exception& e) {
        output = std::string("exception: ") + e.what();
    }
    SendAndExit(fd, true, output);
}

} // namespace

std::string NetLab::Unavailable(const std::string& tools) {
    std::istringstream names(tools);
    std::string tool;
    while (names >> tool) {
        // /usr/sbin is tried as well because it is often absent from an ordinary user's PATH.
        const std::string probe = "command -v " + tool + " >/dev/null 2>&1 || test -x /usr/sbin/" + tool;
        if (std::system(probe.c_str()) != 0) {
            return tool + " is not installed";
        }
    }
    // The attempt is made in a child, since a successful unshare would move the test process
    // itself into the new namespaces.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(EnterNamespaces(0) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "user namespaces are not available";
    }
    return "";
}

NetLab::Result NetLab::Run(const std::string& setup, const std::string& ns, const std::function<std::string()>& body,
                           int timeoutMs) {
    int pipeFds[2];
    // O_CLOEXEC keeps the servers started by the script from inheriting the write end, which would
    // hold back end of file.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return {false, "pipe failed"};
    }
    const pid_t outer = ::fork();
    if (outer == 0) {
        ::close(pipeFds[0]);
        // CLONE_NEWPID applies to children forked later, not to the caller, hence the second fork
        // below.
        if (!EnterNamespaces(CLONE_NEWPID)) {
            SendAndExit(pipeFds[1], false, "cannot enter namespaces");
        }
        // The next child is the PID namespace's first process; when it ends, so does every
        // server the setup started.
        const pid_t inner = ::fork();
        // When the deadline passes the parent kills only the outer child; this signal setting then
        // takes the inner one down too.
        if (inner == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            RunLab(pipeFds[1], setup, ns, body);
        }
        ::close(pipeFds[1]);
        int status = 0;
        ::waitpid(inner, &status, 0);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(outer, SIGKILL);
            break;
        }
        pollfd p{pipeFds[0], POLLIN, 0};
        // A timeout or an interrupted poll goes back to the deadline check at the top of the loop.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof(buffer));
        if (n <= 0) {
            break;
        }
        received.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(outer, &status, 0);
    if (received.empty()) {
        return {false, "the lab ended without a result"};
    }
    // "1abc" becomes ok = true with output "abc".
    return {received[0] == '1', received.substr(1)};
}

} // namespace nodaratest
