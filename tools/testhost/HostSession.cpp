/*
 * Plays the host's part of a login and of the questions that follow it, from a fixed script. Three
 * handlers on the test host parse the request's items and send the answer; the destructor takes
 * them off again, so the host must outlive the session. The login handler also keeps what it saw,
 * under a mutex, for GetLogin to copy out.
 */
#include "tools/testhost/HostSession.h"

#include <nettle/arcfour.h>
#include <nettle/md5.h>

#include <algorithm>
#include <cstdio>

namespace testhost {

namespace {

constexpr uint8_t kCmdLoginAccepted = 5;
constexpr uint8_t kCmdLoginRejected = 6;
constexpr uint8_t kCmdUserLogin = 26;
constexpr uint8_t kCmdGetSysInfo = 27;
constexpr uint8_t kCmdSystemInfo = 28;
constexpr uint8_t kCmdGetCameraInfo = 29;
constexpr uint8_t kCmdCameraInfo = 30;
constexpr uint8_t kTypeBlock = 7;

// Enciphered bytes may contain zeros, so a block keeps its full length while other types end at
// the first zero: 61 62 00 63 gives four bytes as a block and two as text. A missing item gives an
// empty field.
std::vector<uint8_t> FieldBytes(const ReceivedItem* item) {
    if (item == nullptr) {
        return {};
    }
    std::vector<uint8_t> bytes = item->value;
    if (item->type != kTypeBlock) {
        bytes.resize(static_cast<size_t>(std::find(bytes.begin(), bytes.end(), 0) - bytes.begin()));
    }
    return bytes;
}

} // namespace

HostSession::HostSession(TestHost& host, Script script) : m_host(host), m_script(std::move(script)) {
    host.OnCommand(kCmdUserLogin, [this](TestHost& h, const HostFrame& f) { OnLogin(h, f); });
    host.OnCommand(kCmdGetSysInfo, [this](TestHost& h, const HostFrame& f) { OnGetSysInfo(h, f); });
    host.OnCommand(kCmdGetCameraInfo, [this](TestHost& h, const HostFrame& f) { OnGetCameraInfo(h, f); });
}

HostSession::~HostSession() {
    for (uint8_t code : {kCmdUserLogin, kCmdGetSysInfo, kCmdGetCameraInfo}) {
        m_host.OnCommand(code, {});
    }
}

bool HostSession::SendHostVersion() {
    // The version announced here is the one OnLogin uses to decide whether the fields come
    // enciphered.
    return m_host.SendHostVersion(m_script.version);
}

bool HostSession::GetLogin(SeenLogin& login) const {
    std::lock_guard lock(m_mutex);
    // Written even when the result is false; the caller then gets an empty login.
    login = m_login;
    return m_hasLogin;
}

std::vector<uint8_t> HostSession::Rc4LoginCipher(std::span<const uint8_t> bytes, const std::string& passPhrase) {
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_ctx md5;
    md5_init(&md5);
    md5_update(&md5, passPhrase.size(), reinterpret_cast<const uint8_t*>(passPhrase.data()));
    md5_digest(&md5, sizeof digest, digest);
    uint8_t key[16] = {};
    std::copy(digest, digest + 5, key);
    arcfour_ctx rc4;
    // All 16 key bytes go in, zeros included, because the RC4 key schedule depends on the key's
    // length. Each call starts a new key stream, so user and password are deciphered
    // independently.
    arcfour_set_key(&rc4, sizeof key, key);
    std::vector<uint8_t> out(bytes.size());
    // An empty vector may give a null data pointer, so the cipher is left out.
    if (!bytes.empty()) {
        arcfour_crypt(&rc4, bytes.size(), out.data(), bytes.data());
    }
    return out;
}

void HostSession::OnLogin(TestHost& host, const HostFrame& frame) {
    SeenLogin login;
    login.items = ParseItems(frame.body);
    const ReceivedItem* user = FindItem(login.items, 282);
    const ReceivedItem* password = FindItem(login.items, 283);
    login.userType = user != nullptr ? user->type : 0;
    login.passwordType = password != nullptr ? password->type : 0;
    login.userBytes = FieldBytes(user);
    login.passwordBytes = FieldBytes(password);
    login.user.assign(login.userBytes.begin(), login.userBytes.end());
    // The account is compared as it came, before deciphering, because the monitoring account
    // travels plain at every version.
    if (m_script.version >= 5.42 && login.user != m_script.monitoringAccount) {
        const auto plainUser = Rc4LoginCipher(login.userBytes, m_script.passPhrase);
        const auto plainPassword = Rc4LoginCipher(login.passwordBytes, m_script.passPhrase);
        login.user.assign(plainUser.begin(), plainUser.end());
        login.password.assign(plainPassword.begin(), plainPassword.end());
    } else {
        login.password.assign(login.passwordBytes.begin(), login.passwordBytes.end());
    }
    // Decided before login is moved into m_login, which leaves its strings unspecified.
    const bool accepted = login.user == m_script.user && login.password == m_script.password;
    {
        std::lock_guard lock(m_mutex);
        m_login = std::move(login);
        m_hasLogin = true;
    }
    // The login is stored by now, so a client that has its answer can rely on GetLogin returning
    // true.
    if (accepted) {
        host.SendCommand(kCmdLoginAccepted);
    } else {
        const uint8_t reason[1] = {1};
        host.SendCommand(kCmdLoginRejected, reason);
    }
}

void HostSession::OnGetSysInfo(TestHost& host, const HostFrame& /*frame*/) {
    ItemWriter items;
    items.Int(1, m_script.cameraCount)
        .Int(328, m_script.outputCount)
        .Byte(354, 0)
        .Dword(310, m_script.codec)
        .Byte(356, m_script.frameCameraItem)
        .Dword(322, m_script.systemId);
    host.SendItems(kCmdSystemInfo, items);
}

void HostSession::OnGetCameraInfo(TestHost& host, const HostFrame& frame) {
    const std::vector<ReceivedItem> asked = ParseItems(frame.body);
    const ReceivedItem* number = FindItem(asked, 7);
    // A request without item 7 is answered as camera 0. The number is not checked against
    // cameraCount.
    const int32_t camera = number != nullptr ? static_cast<int32_t>(ItemU32(*number)) : 0;
    char name[32];
    // The longest result, "Lobby -2147483648", fits the buffer with room to spare.
    std::snprintf(name, sizeof name, "Lobby %d", static_cast<int>(camera));
    ItemWriter items;
    items.Int(7, camera).Text(8, name).Byte(10, 1).Byte(11, 1).Byte(12, 1).Byte(352, m_script.webFlag);
    if (m_script.frameCameraItem != 0) {
        items.Int(348, camera);
    }
    if (m_script.ptzDeviceType != 0) {
        items.Int(13, static_cast<int32_t>(m_script.ptzDeviceType));
    }
    host.SendItems(kCmdCameraInfo, items);
}

} // namespace testhost
