#pragma once

#include <functional>
#include <optional>
#include <string>

namespace nodaratest {

// Small networks of namespaces for tests that need real routers, NAT rules and servers,
// built without root: a forked child enters new user, mount, network and PID namespaces
// (root inside), puts a tmpfs on /run so that `ip netns` works, runs a setup script, then
// runs the test body inside one named namespace and hands its text result back. Every process
// the script starts dies with the PID namespace when the child ends.
//
// The script runs under `sh -e` with these helpers defined:
//   ns NAME...                     new namespaces with loopback up
//   link NS1 IF1 CIDR1 NS2 IF2 CIDR2   a veth pair with addresses, both ends up
//   start NS NAME CMD...           runs CMD in NS in the background (log in $LAB/NAME.log)
//   on NS CMD...                   runs CMD in NS
//   forward NS                     turns on IPv4 forwarding in NS
//   wait_udp NS PORT / wait_tcp NS PORT   waits (5 s at most) until something listens
class NetLab {
public:
    // Why namespaces cannot be built here ("" when they can): user namespaces off, or a tool
    // missing from the list.
    static std::string Unavailable(const std::string& tools = "ip");

    struct Result {
        bool ok = false;          // setup and body ran
        std::string output;       // the body's text, or what went wrong
    };

    // setup: the script; ns: where the body runs; timeout bounds the whole child.
    static Result Run(const std::string& setup, const std::string& ns, const std::function<std::string()>& body,
                      int timeoutMs = 60000);
};

} // namespace nodaratest
