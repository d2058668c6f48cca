/*
 * Sends one address query over a TCP connection and keeps the answer for a caller that polls for
 * it. Start opens the connection, OnConnected sends the query with the id stored by then, and
 * OnReceiveCommand stores the address and port before it raises the answered flag. SetSystemId
 * therefore has to run before Start. The id, address and port share m_answerLock; the progress
 * flags are atomics read without it.
 */
#include "client/hostcomm/RetrieveSystemInfo.h"

#include "client/core/ProgramGlobals.h"
#include "client/core/Settings.h"
#include "client/hostcomm/CommandCode.h"
#include "client/hostcomm/InfoCmd.h"
#include "client/hostcomm/ItemValues.h"
#include "client/hostcomm/ResolverSettings.h"

#include <cctype>

std::string LoadDirectoryAccessText() {
    return RegGetString(g_strSettingsKey, kSettingDirectoryAccessText, kDefaultDirectoryAccessText);
}

ResolverSettings LoadResolverSettings(const std::string& server) {
    ResolverSettings settings;
    settings.server = server;
    settings.accessText = LoadDirectoryAccessText();
    return settings;
}

CRetrieveSystemInfo::CRetrieveSystemInfo(std::string accessText)
    : CCommClient(TRANSPORT_TCPIP, ""), m_strAccessText(std::move(accessText)) {}

CRetrieveSystemInfo::~CRetrieveSystemInfo() {
    // Set first, so that an OnConnectionClosed arriving during destruction returns early instead
    // of running the base class's close handling.
    m_bClosed = true;
    // The engine's worker calls into this object; it ends before the members.
    DeleteProtocol();
}

void CRetrieveSystemInfo::SetSystemId(const std::string& systemId) {
    std::lock_guard lock(m_answerLock);
    m_strSystemId = systemId;
}

bool CRetrieveSystemInfo::Start(const std::string& server, uint32_t port) {
    return Connect(server.c_str(), 0, port, true);
}

std::string CRetrieveSystemInfo::GetAddress() const {
    std::lock_guard lock(m_answerLock);
    return m_strAddress;
}

uint32_t CRetrieveSystemInfo::GetPort() const {
    std::lock_guard lock(m_answerLock);
    return m_nPort;
}

int32_t CRetrieveSystemInfo::SystemIdNumber(const std::string& systemId) {
    size_t i = 0;
    // The cast matters: isspace and isdigit are undefined for negative char values.
    while (i < systemId.size() && std::isspace(static_cast<unsigned char>(systemId[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < systemId.size() && (systemId[i] == '-' || systemId[i] == '+')) {
        negative = systemId[i] == '-';
        ++i;
    }
    // Wraps like the 32-bit conversion hosts' ids were made with.
    uint32_t value = 0;
    // Stops at the first non-digit: " 12ab" gives 12 and "-5" gives -5. Unsigned arithmetic makes
    // overflow wrap, so "4294967295" becomes -1.
    for (; i < systemId.size() && std::isdigit(static_cast<unsigned char>(systemId[i])); ++i) {
        value = value * 10 + static_cast<uint32_t>(systemId[i] - '0');
    }
    return static_cast<int32_t>(negative ? 0u - value : value);
}

void CRetrieveSystemInfo::OnConnected() {
    std::string systemId;
    {
        // Copied in its own block, so the lock is not held while the query is built and sent.
        std::lock_guard lock(m_answerLock);
        systemId = m_strSystemId;
    }
    CInfoCmd cmd(CMD_RESOLVEIPADR);
    cmd.AddItem(283, INFO_TYPE_STRING, m_strAccessText.c_str(), 0);
    AddIntItem(cmd, 322, SystemIdNumber(systemId));
    SendInfoCmd(cmd);
    m_bSent = true;
}

void CRetrieveSystemInfo::OnReceiveCommand(CCommProtocol* /*engine*/, const uint8_t* cmd, uint32_t length) {
    if (cmd == nullptr || length == 0 || cmd[0] != CMD_RESOLVEIPADR) {
        return;
    }
    const CInfoCmd answer(cmd + 1, length - 1);
    {
        std::lock_guard lock(m_answerLock);
        if (const CInfoCmdItem* address = answer.FindItem(611)) {
            const std::string text(reinterpret_cast<const char*>(address->GetValue()), address->GetLength());
            // Cuts at the first NUL; without one, find returns npos and the whole text is kept.
            m_strAddress = text.substr(0, text.find('\0'));
        }
        CopyItem(answer, 612, m_nPort);
    }
    // Raised after both values are stored, so a caller that sees it set reads the finished answer.
    m_bAnswered = true;
}

void CRetrieveSystemInfo::OnClosing(CCommProtocol* engine) {
    m_pClosingEngine = engine;
}

void CRetrieveSystemInfo::SetStatusText(const char* /*text*/) {}

void CRetrieveSystemInfo::OnConnectionClosed() {
    if (m_bClosed.exchange(true)) {
        return;
    }
    CCommClient::OnConnectionClosed();
}
