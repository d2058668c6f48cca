#pragma once

// Internal to plat_sync: process-wide tables of named objects. An entry lives while
// some object names it; the table holds it weakly.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace plat::detail {

template <class Core> class NamedTable {
public:
    // Returns the live core of that name, or makes one with make(). existed tells
    // which happened.
    template <class Make>
    std::shared_ptr<Core> FindOrCreate(std::string_view name, bool& existed, Make make) {
        std::lock_guard lock(m_lock);
        auto it = m_entries.find(name);
        if (it != m_entries.end()) {
            if (auto core = it->second.lock()) {
                existed = true;
                return core;
            }
        }
        existed = false;
        std::shared_ptr<Core> core = make();
        m_entries.insert_or_assign(std::string(name), core);
        return core;
    }

    // Called when an object that named the entry lets its core go.
    void Drop(std::string_view name, std::shared_ptr<Core>& core) {
        std::lock_guard lock(m_lock);
        core.reset();
        auto it = m_entries.find(name);
        if (it != m_entries.end() && it->second.expired()) {
            m_entries.erase(it);
        }
    }

private:
    std::mutex m_lock;
    std::map<std::string, std::weak_ptr<Core>, std::less<>> m_entries;
};

} // namespace plat::detail
