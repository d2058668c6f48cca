#pragma once

#include "platform/com/Unknown.h"

#include <functional>
#include <string>
#include <string_view>

namespace plat::com {

// Creates a new object of a class and queries it for iid.
using ClassFactory = std::function<HRESULT(const IID& iid, void** ppv)>;

// The process's class table: what the registry's class entries were. A library
// registers its creatable classes when it is loaded, under the
// version-independent ProgID and the versioned one.
void RegisterClass(const CLSID& clsid, std::string_view progId, std::string_view versionedProgId,
                   ClassFactory factory);
void UnregisterClass(const CLSID& clsid);

// REGDB_E_CLASSNOTREG when no class has that ProgID.
HRESULT CLSIDFromProgID(std::string_view progId, CLSID* clsid);

// Creates an object by class id or ProgID. A ProgID that nobody has registered
// yet loads its in-process server from the program folder once: the module
// named by the ProgID's first part ("Lib.Class" -> libLib.so), which registers
// its classes as it loads. REGDB_E_CLASSNOTREG when the class stays unknown.
HRESULT CreateInstance(const CLSID& clsid, const IID& iid, void** ppv);
HRESULT CreateInstance(std::string_view progId, const IID& iid, void** ppv);

template <class I> HRESULT CreateInstance(std::string_view progId, ComPtr<I>& out) {
    return CreateInstance(progId, I::kIID, out.AsOut());
}

} // namespace plat::com
