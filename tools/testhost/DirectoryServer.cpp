/*
 * Answers address queries on a test host from a table of entries and keeps a record of each query.
 * The constructor registers the handler and the destructor removes it, so the host must outlive
 * this object. Table, record and hold flag are shared between the handler and the public methods
 * under one mutex.
 */
#include "tools/testhost/DirectoryServer.h"

#include "tools/testhost/ItemWriter.h"

#include <algorithm>

namespace testhost {

namespace {

constexpr uint8_t kCmdResolveAddress = 121;

} // namespace

DirectoryServer::DirectoryServer(TestHost& server, std::string accessText)
    : m_server(server), m_accessText(std::move(accessText)) {
    server.OnCommand(kCmdResolveAddress, [this](TestHost& s, const HostFrame& f) { OnQuery(s, f); });
}

DirectoryServer::~DirectoryServer() {
    // The handler captured this, so it must not stay registered.
    m_server.OnCommand(kCmdResolveAddress, nullptr);
}

void DirectoryServer::AddEntry(int32_t systemId, Entry entry) {
    std::lock_guard lock(m_mutex);
    m_entries[systemId] = std::move(entry);
}

// Releasing the hold does not answer the queries recorded meanwhile.
void DirectoryServer::HoldAnswers(bool hold) {
    std::lock_guard lock(m_mutex);
    m_hold = hold;
}

std::vector<DirectoryServer::Query> DirectoryServer::Queries() const {
    std::lock_guard lock(m_mutex);
    return m_queries;
}

void DirectoryServer::OnQuery(TestHost& server, const HostFrame& frame) {
    const std::vector<ReceivedItem> items = ParseItems(frame.body);
    Query query;
    if (const ReceivedItem* text = FindItem(items, 283)) {
        query.accessText.assign(text->value.begin(), std::find(text->value.begin(), text->value.end(), 0));
    }
    if (const ReceivedItem* id = FindItem(items, 322)) {
        // Ids are signed: FF FF FF FF looks up entry -1. Without the item the id stays 0.
        query.systemId = static_cast<int32_t>(ItemU32(*id));
    }
    ItemWriter answer;
    {
        std::lock_guard lock(m_mutex);
        m_queries.push_back(query);
        if (m_hold) {
            return;
        }
        const auto found = m_entries.find(query.systemId);
        if (query.accessText == m_accessText && found != m_entries.end()) {
            answer.Text(611, found->second.address).Dword(612, found->second.port);
        }
    }
    // Sent after the lock is released; the entry was already copied into the answer.
    server.SendItems(kCmdResolveAddress, answer);
}

} // namespace testhost
