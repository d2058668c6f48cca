/*
 * Maps class ids and ProgIDs to factories in one table for the process, loading server libraries
 * on demand. A ProgID is turned into a class id first, and the factory found for that id makes the
 * object. The lock is held only to search or change the table, never while a module loads or a
 * factory runs, since both may call back into these functions and the mutex is not recursive.
 */
#include "platform/com/ClassTable.h"

#include "platform/dynlib/DynamicLibrary.h"
#include "platform/file/KnownFolders.h"

#include <mutex>
#include <set>
#include <vector>

namespace plat::com {

namespace {

struct ClassEntry {
    CLSID clsid;
    std::string progId;
    std::string versionedProgId;
    ClassFactory factory;
};

struct Table {
    std::mutex lock;
    std::vector<ClassEntry> classes;
    // A name stays here even when its load failed, so a missing library is tried only once.
    std::set<std::string> modulesTried;
    std::vector<DynamicLibrary> modules; // loaded servers stay for the process's life
};

Table& TheTable() {
    static auto* table = new Table; // never destroyed: libraries may register while the process ends
    return *table;
}

// Returns a copy of the factory, so the caller can run it after the lock is gone. An empty
// function means the class is unknown.
ClassFactory FindFactory(Table& t, const CLSID& clsid) {
    std::lock_guard guard(t.lock);
    for (const auto& c : t.classes) {
        if (c.clsid == clsid) {
            return c.factory;
        }
    }
    return nullptr;
}

void LoadServerFor(Table& t, std::string_view progId) {
    // "Lib.Class.1" gives "Lib"; a ProgID without a dot is used whole.
    const std::string module(progId.substr(0, progId.find('.')));
    // A slash would let the name lead out of the program folder.
    if (module.empty() || module.find('/') != std::string::npos) {
        return;
    }
    {
        std::lock_guard guard(t.lock);
        if (!t.modulesTried.insert(module).second) {
            return;
        }
    }
    DynamicLibrary lib;
    // Loading runs the module's registrations, which take the table's lock.
    if (lib.Load(ProgramFolder() + "/lib" + module + ".so")) {
        std::lock_guard guard(t.lock);
        t.modules.push_back(std::move(lib));
    }
}

} // namespace

void RegisterClass(const CLSID& clsid, std::string_view progId, std::string_view versionedProgId,
                   ClassFactory factory) {
    Table& t = TheTable();
    std::lock_guard guard(t.lock);
    // Registering a class id again replaces its entry, so an id occurs at most once.
    for (auto& c : t.classes) {
        if (c.clsid == clsid) {
            c = ClassEntry{clsid, std::string(progId), std::string(versionedProgId), std::move(factory)};
            return;
        }
    }
    t.classes.push_back(
        ClassEntry{clsid, std::string(progId), std::string(versionedProgId), std::move(factory)});
}

void UnregisterClass(const CLSID& clsid) {
    Table& t = TheTable();
    std::lock_guard guard(t.lock);
    std::erase_if(t.classes, [&](const ClassEntry& c) { return c.clsid == clsid; });
}

HRESULT CLSIDFromProgID(std::string_view progId, CLSID* clsid) {
    if (!clsid) {
        return E_POINTER;
    }
    Table& t = TheTable();
    // The first pass may load the server; the second sees what it registered. On failure *clsid
    // keeps its old value.
    for (int attempt = 0; attempt < 2; ++attempt) {
        {
            std::lock_guard guard(t.lock);
            for (const auto& c : t.classes) {
                if (c.progId == progId || c.versionedProgId == progId) {
                    *clsid = c.clsid;
                    return S_OK;
                }
            }
        }
        LoadServerFor(t, progId);
    }
    return REGDB_E_CLASSNOTREG;
}

HRESULT CreateInstance(const CLSID& clsid, const IID& iid, void** ppv) {
    if (!ppv) {
        return E_POINTER;
    }
    *ppv = nullptr;
    // Lookup by class id loads no library: the id does not name a module.
    ClassFactory factory = FindFactory(TheTable(), clsid);
    if (!factory) {
        return REGDB_E_CLASSNOTREG;
    }
    return factory(iid, ppv);
}

HRESULT CreateInstance(std::string_view progId, const IID& iid, void** ppv) {
    if (!ppv) {
        return E_POINTER;
    }
    *ppv = nullptr;
    CLSID clsid;
    const HRESULT hr = CLSIDFromProgID(progId, &clsid);
    if (Failed(hr)) {
        return hr;
    }
    return CreateInstance(clsid, iid, ppv);
}

} // namespace plat::com
