#include "nodara/base/config.h"
#include "nodara/base/nodara_exception.h"
#include "nodara/net/HttpResponseReader.h"
#include "nodara/net/HttpUrl.h"
#include "nodara/net/UTIL.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace nodaralib;

namespace {

// A one-shot HTTP server on a free loopback port: it reads the request, then runs the
// scenario on the connection.
class TestServer {
public:
    using Scenario = std::function<void(int connection)>;

    explicit TestServer(Scenario scenario) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(listener_, 1);
        socklen_t length = sizeof(address);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this, scenario] {
            const int connection = ::accept(listener_, nullptr, nullptr);
            if (connection < 0) {
                return;
            }
            char buffer[4096];
            while (request_.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(connection, buffer, sizeof(buffer), 0);
                if (n <= 0) {
                    break;
                }
                request_.append(buffer, static_cast<size_t>(n));
            }
            scenario(connection);
            ::close(connection);
        });
    }
    ~TestServer() {
        Finish();
        ::close(listener_);
    }

    // Waits for the scenario to end; the request is complete afterwards.
    const std::string& Request() {
        Finish();
        return request_;
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    static void Send(int connection, const std::string& data) {
        size_t sent = 0;
        while (sent < data.size()) {
            const ssize_t n = ::send(connection, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                return;
            }
            sent += static_cast<size_t>(n);
        }
    }
    // Waits (at most 10 s) until the client closes its end.
    static void WaitForClientClose(int connection) {
        char buffer[256];
        for (;;) {
            pollfd p{connection, POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0 || ::recv(connection, buffer, sizeof(buffer), 0) <= 0) {
                return;
            }
        }
    }

private:
    void Finish() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    int listener_ = -1;
    uint16_t port_ = 0;
    std::string request_;
    std::thread thread_;
};

int DownloadErrorCode(const std::string& url, std::ostream& out) {
    try {
        UTIL::DownloadURL(url.c_str(), out);
    } catch (const nodara_exception& e) {
        return e.code * 1000 +
               (e.Message().rfind("HTTP Error: ", 0) == 0 ? std::atoi(e.Message().c_str() + 12) : 0);
    }
    return -1;
}

} // namespace

// Catches a wrong request line, header set or Host line, and a body not written as received
// (also when it comes in pieces).
TEST(DownloadUrlTest, FetchesBodyWithTheLibraryRequest) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nCONTENT-LENGTH : 12\r\n\r\n<root/>";
    const std::string rest = "\r\n</>";
    {
        // Pieces fed straight to the reader: a pause between two sends on the wire could
        // outlast the download's idle wait on a busy machine.
        std::ostringstream pieces;
        detail::HttpResponseReader reader(pieces);
        EXPECT_TRUE(reader.Feed(head.data(), head.size()));
        reader.Feed(rest.data(), rest.size());
        EXPECT_EQ(pieces.str(), "<root/>\r\n</>");
        EXPECT_EQ(reader.BodyBytes(), 12u);
    }
    TestServer server([&](int c) {
        TestServer::Send(c, head + rest);
        TestServer::WaitForClientClose(c);
    });
    std::ostringstream body;
    EXPECT_EQ(UTIL::DownloadURL(server.Url("/desc.xml").c_str(), body), 12u);
    EXPECT_EQ(body.str(), "<root/>\r\n</>");
    const std::string& request = server.Request();
    EXPECT_EQ(request.rfind("GET /desc.xml HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("\r\nHost: 127.0.0.1:" + server.Url("").substr(17) + "\r\n"), std::string::npos)
        << request;
    EXPECT_NE(request.find("\r\nAccept-Language: en-US\r\n"), std::string::npos);
    EXPECT_NE(request.find("\r\nConnection: Keep-Alive\r\n"), std::string::npos);
}

// Catches a status other than 200, or a silent close, reported as success.
TEST(DownloadUrlTest, FailuresThrowWithTheStatus) {
    {
        TestServer server([](int c) {
            TestServer::Send(c, "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found");
        });
        std::ostringstream body;
        EXPECT_EQ(DownloadErrorCode(server.Url("/missing"), body), 9945404);
        EXPECT_EQ(body.str(), "");
    }
    {
        TestServer server([](int) {});
        std::ostringstream body;
        EXPECT_EQ(DownloadErrorCode(server.Url("/closed"), body), 9945000);
    }
}

// Catches a download that waits past the idle time-out, or counts bytes it never received.
TEST(DownloadUrlTest, PauseEndsTheDownloadEarly) {
    TestServer server([](int c) {
        TestServer::Send(c, "HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n0123456789");
        // The rest would come only after the client has given up.
        TestServer::WaitForClientClose(c);
        TestServer::Send(c, "abcdefghij");
    });
    std::ostringstream body;
    EXPECT_EQ(UTIL::DownloadURL(server.Url("/slow").c_str(), body), 10u);
    EXPECT_EQ(body.str(), "0123456789");
}

// Catches an unbounded read of a body or header sent by a device on the network.
TEST(DownloadUrlTest, ResponsesOverTheCapAreRefused) {
    const std::string big(detail::HttpResponseReader::kMaxBytes + 4096, 'x');
    struct Case {
        const char* what;
        std::string head;
    };
    const Case cases[] = {
        {"endless body", "HTTP/1.1 200 OK\r\n\r\n"},
        {"declared length over the cap", "HTTP/1.1 200 OK\r\nContent-Length: 2000000\r\n\r\n"},
        {"endless header", "HTTP/1.1 200 OK\r\nX-Padding: "},
    };
    for (const Case& c : cases) {
        TestServer server([&c, &big](int conn) {
            TestServer::Send(conn, c.head);
            TestServer::Send(conn, big);
        });
        std::ostringstream body;
        EXPECT_EQ(DownloadErrorCode(server.Url("/big"), body) / 1000, 9945) << c.what;
        EXPECT_LE(body.str().size(), detail::HttpResponseReader::kMaxBytes) << c.what;
    }
}

// Catches an empty URL or an unknown host doing anything but returning 0.
TEST(DownloadUrlTest, NothingToFetch) {
    std::ostringstream body;
    EXPECT_EQ(UTIL::DownloadURL("", body), 0u);
    EXPECT_EQ(UTIL::DownloadURL(nullptr, body), 0u);
    EXPECT_EQ(UTIL::DownloadURL("http://no-such-host.invalid/x", body), 0u);
}

// Catches wrong URL splitting: scheme case, default ports, the Host line's port text, the path.
TEST(DownloadUrlTest, UrlPieces) {
    struct Case {
        const char* url;
        const char* host;
        int port;
        const char* hostLine;
        const char* path;
    };
    const Case cases[] = {
        {"http://192.168.1.1:5000/desc.xml", "192.168.1.1", 5000, "Host: 192.168.1.1:5000", "/desc.xml"},
        {"https://192.168.1.1/upnp/ctl", "192.168.1.1", 443, "Host: 192.168.1.1:80", "/upnp/ctl"},
        {"HTTPS://gw:8443/a", "gw", 8443, "Host: gw:8443", "/a"},
        {"gw:81/a/b?q=1", "gw", 81, "Host: gw:81", "/a/b?q=1"},
        {"http://gw", "gw", 80, "Host: gw:80", "/"},
    };
    for (const Case& c : cases) {
        const detail::HttpUrl url = detail::ParseHttpUrl(c.url);
        EXPECT_EQ(url.host, c.host) << c.url;
        EXPECT_EQ(url.port, c.port) << c.url;
        EXPECT_EQ(url.path, c.path) << c.url;
        const std::string request = detail::BuildHttpGetRequest(url);
        EXPECT_EQ(request.rfind("GET " + std::string(c.path) + " HTTP/1.1\r\n", 0), 0u) << c.url;
        EXPECT_NE(request.find("\r\n" + std::string(c.hostLine) + "\r\n\r\n"), std::string::npos) << request;
    }
}

// Catches a download that waits for the system's connect time-out (minutes) on
// a host that never answers, while its caller (a user-interface thread) waits.
TEST(DownloadUrlTest, SilentHostGivesUpAfterTheConnectTimeOut) {
    // A listener whose queue is full answers no further connect.
    const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, ::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    ASSERT_EQ(0, ::listen(silent, 0));
    socklen_t length = sizeof(address);
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
    const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(0, ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/desc.xml";

    // In a child, so that a download stuck for minutes fails the test instead of stopping the run.
    const pid_t pid = ::fork();
    if (pid == 0) {
        config::set_TCP_SYNCH_READ_TIMEOUT(300);
        std::ostringstream body;
        ::_exit(UTIL::DownloadURL(url.c_str(), body) == 0 ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    int status = -1;
    bool ended = false;
    // Two tries of 300 ms with the one-second pauses after each: well under ten seconds.
    for (int waited = 0; waited < 200 && !ended; ++waited) {
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ::close(filler);
    ::close(silent);
    EXPECT_TRUE(ended) << "still connecting after 10 s";
    EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
