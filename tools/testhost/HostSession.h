#pragma once

#include "tools/testhost/TestHost.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace testhost {

// The login fields as a host reads them: block items carry exactly their
// length, text items run to their first zero byte; from 5.42 on (except for
// the monitoring account) they are deciphered first.
struct SeenLogin {
    uint8_t userType = 0;
    uint8_t passwordType = 0;
    std::vector<uint8_t> userBytes;
    std::vector<uint8_t> passwordBytes;
    std::string user;     // deciphered when it came enciphered
    std::string password; // the same
    std::vector<ReceivedItem> items;
};

// The host's side of a session, scripted: it answers the login (accepting the
// expected user and password), the system-information request and each
// camera-information request. The host speaks first: call SendHostVersion once
// the client is connected.
class HostSession {
public:
    struct Script {
        double version = 5.52;
        std::string user = "operator";
        std::string password = "secret";
        // The cipher's pass phrase as hosts are set up with it.
        std::string passPhrase = "GloamTidewaterKnots";
        // Whose fields always travel plain.
        std::string monitoringAccount = "PaxDorK";
        int32_t cameraCount = 4;
        int32_t outputCount = 2;
        uint32_t systemId = 4711;
        uint32_t codec = 0x67706a6d; // "mjpg"
        uint8_t frameCameraItem = 0;
        uint8_t webFlag = 0;
        // Non-zero: every camera reports this PTZ device type (item 13).
        uint32_t ptzDeviceType = 0;
    };

    HostSession(TestHost& host, Script script);
    // Takes its answers back from the host.
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    bool SendHostVersion();
    // What the last login carried, deciphered; false when none came yet.
    bool GetLogin(SeenLogin& login) const;

    // Key = MD5 of the pass phrase, first 5 bytes and 11 zero bytes; RC4 over
    // the characters. The same call enciphers and deciphers.
    static std::vector<uint8_t> Rc4LoginCipher(std::span<const uint8_t> bytes, const std::string& passPhrase);

private:
    void OnLogin(TestHost& host, const HostFrame& frame);
    void OnGetSysInfo(TestHost& host, const HostFrame& frame);
    void OnGetCameraInfo(TestHost& host, const HostFrame& frame);

    TestHost& m_host;
    Script m_script;
    mutable std::mutex m_mutex;
    bool m_hasLogin = false;
    SeenLogin m_login;
};

} // namespace testhost
