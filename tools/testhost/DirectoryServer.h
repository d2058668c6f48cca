#pragma once

#include "tools/testhost/TestHost.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace testhost {

// The directory server's side of the address query, on a test host: it
// answers command 121 (item 283 the access text, item 322 the system id) with
// 121 carrying item 611 (address) and item 612 (port) of the id's entry.
// Unknown ids, or a wrong access text, get an answer without items.
class DirectoryServer {
public:
    struct Entry {
        std::string address;
        uint32_t port = 0;
    };
    struct Query {
        std::string accessText;
        int32_t systemId = 0;
    };

    DirectoryServer(TestHost& server, std::string accessText);
    ~DirectoryServer();
    DirectoryServer(const DirectoryServer&) = delete;
    DirectoryServer& operator=(const DirectoryServer&) = delete;

    void AddEntry(int32_t systemId, Entry entry);
    // While held, queries are recorded but not answered.
    void HoldAnswers(bool hold);
    std::vector<Query> Queries() const;

private:
    void OnQuery(TestHost& server, const HostFrame& frame);

    TestHost& m_server;
    std::string m_accessText;
    mutable std::mutex m_mutex;
    std::map<int32_t, Entry> m_entries;
    std::vector<Query> m_queries;
    bool m_hold = false;
};

} // namespace testhost
