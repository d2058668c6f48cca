/*
 * Holds a command, which is an integer code and a map from integer codes to variant values, and
 * offers it to direct callers, late-bound callers and streams. The collection and parameter
 * objects it hands out store no values: each keeps a reference to the command and passes calls on
 * to it, so the data changes in one place under the command's lock. A dirty flag follows the
 * changes; Load and InitNew reset it, and Save does so on request. Late-bound calls go through the
 * member tables, except a property put to Param.
 */
#include "orqcomm/NetworkCommand.h"

#include "orqcomm/DispatchMembers.h"
#include "orqcomm/OrqErrors.h"

#include <array>

namespace orq {

namespace {

// A parameter seen through the command: it holds no value of its own.
class CNetworkCommandParam : public IOrqNetworkCommandParam {
public:
    // Holds a counted reference, so the command lives as long as this view. The code need not be
    // present in the command: reading an absent one gives a cleared value, and putting one creates
    // it.
    CNetworkCommandParam(ComPtr<IOrqNetworkCommand> command, int32_t code)
        : command_(std::move(command)), code_(code) {}

    HRESULT GetIDsOfNames(std::string_view name, DISPID* id) override;
    HRESULT Invoke(DISPID id, uint16_t flags, std::span<const Variant> args, Variant* result) override;

    HRESULT get_Code(int32_t* code) override {
        if (!code) {
            return E_POINTER;
        }
        *code = code_;
        return S_OK;
    }
    HRESULT get_Value(Variant* value) override {
        if (!value) {
            return E_POINTER;
        }
        return Forwarded(command_->get_Param(code_, value));
    }
    HRESULT put_Value(const Variant& value) override { return Forwarded(command_->put_Param(code_, value)); }
    HRESULT Remove() override { return Forwarded(command_->ParamRemove(code_)); }

protected:
    void* FindInterface(const IID& iid) {
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IOrqNetworkCommandParam::kIID) {
            return static_cast<IOrqNetworkCommandParam*>(this);
        }
        return nullptr;
    }

private:
    // Folds every success code into S_OK: removing an absent parameter gives S_FALSE from the
    // command but S_OK from here.
    static HRESULT Forwarded(HRESULT hr) { return Failed(hr) ? hr : S_OK; }

    ComPtr<IOrqNetworkCommand> command_;
    int32_t code_;
};

const std::array<DispMember<CNetworkCommandParam>, 3> kParamMembers{{
    {1, "Code", disp::GetI4<&CNetworkCommandParam::get_Code>},
    {2, "Value", [](CNetworkCommandParam& s, Variant* r) { return s.get_Value(r); },
     [](CNetworkCommandParam& s, const Variant& v) { return s.put_Value(v); }},
    {3, "Remove", nullptr, nullptr, disp::Call<CNetworkCommandParam, &CNetworkCommandParam::Remove>},
}};

HRESULT CNetworkCommandParam::GetIDsOfNames(std::string_view name, DISPID* id) {
    return DispatchGetId<CNetworkCommandParam>(kParamMembers, name, id);
}
HRESULT CNetworkCommandParam::Invoke(DISPID id, uint16_t flags, std::span<const Variant> args,
                                     Variant* result) {
    return DispatchInvoke<CNetworkCommandParam>(kParamMembers, *this, id, flags, args, result);
}

// The parameters of a command as a collection; Item takes a parameter CODE.
class CNetworkCommandParams : public IOrqNetworkCommandParams {
public:
    explicit CNetworkCommandParams(ComPtr<CNetworkCommand> command) : command_(std::move(command)) {}

    HRESULT GetIDsOfNames(std::string_view name, DISPID* id) override;
    HRESULT Invoke(DISPID id, uint16_t flags, std::span<const Variant> args, Variant* result) override;

    // The index is a code, not a position: Item(7) gives the parameter with code 7 whether or not
    // the command has one. An index that does not convert to an integer gives E_INVALIDARG.
    HRESULT get_Item(const Variant& index, IOrqNetworkCommandParam** item) override {
        if (!item) {
            return E_POINTER;
        }
        int32_t code = 0;
        if (Failed(ChangeTypeToI4(index, code))) {
            return E_INVALIDARG;
        }
        *item = MakeParam(code).Detach();
        return S_OK;
    }
    HRESULT get_Count(int32_t* count) override { return command_->get_ParamCount(count); }
    HRESULT get__NewEnum(IUnknown** enumerator) override {
        if (!enumerator) {
            return E_POINTER;
        }
        // Takes the codes once, so parameters added later are missing from the enumeration and
        // those removed meanwhile still turn up, reading as cleared. Values are read when asked
        // for, and the order is that of the hash map, not of insertion.
        std::vector<Variant> items;
        for (int32_t code : command_->Codes()) {
            items.push_back(Variant::Dispatch(MakeParam(code).Get()));
        }
        *enumerator = CreateVariantEnumerator(std::move(items)).Detach();
        return S_OK;
    }
    HRESULT RemoveAll() override { return command_->ParamRemoveAll(); }

protected:
    void* FindInterface(const IID& iid) {
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IOrqNetworkCommandParams::kIID) {
            return static_cast<IOrqNetworkCommandParams*>(this);
        }
        return nullptr;
    }

private:
    ComPtr<IOrqNetworkCommandParam> MakeParam(int32_t code) {
        return MakeObject<CNetworkCommandParam>(ComPtr<IOrqNetworkCommand>(command_.Get()), code);
    }

    ComPtr<CNetworkCommand> command_;
};

// Id 0 is the COM default member, so params(7) in a script reaches Item; DISPID_NEWENUM is what
// For Each asks for.
const std::array<DispMember<CNetworkCommandParams>, 4> kParamsMembers{{
    {0, "Item", nullptr, nullptr, disp::Item<CNetworkCommandParams, IOrqNetworkCommandParam>},
    {1, "Count", disp::GetI4<&CNetworkCommandParams::get_Count>},
    {DISPID_NEWENUM, "_NewEnum", disp::NewEnum<CNetworkCommandParams>},
    {2, "RemoveAll", nullptr, nullptr, disp::Call<CNetworkCommandParams, &CNetworkCommandParams::RemoveAll>},
}};

HRESULT CNetworkCommandParams::GetIDsOfNames(std::string_view name, DISPID* id) {
    return DispatchGetId<CNetworkCommandParams>(kParamsMembers, name, id);
}
HRESULT CNetworkCommandParams::Invoke(DISPID id, uint16_t flags, std::span<const Variant> args,
                                      Variant* result) {
    return DispatchInvoke<CNetworkCommandParams>(kParamsMembers, *this, id, flags, args, result);
}

// Too few arguments is a count error; extra ones are left for the caller to judge.
HRESULT ArgI4(std::span<const Variant> a, size_t i, int32_t& out) {
    if (a.size() <= i) {
        return DISP_E_BADPARAMCOUNT;
    }
    return Failed(ChangeTypeToI4(a[i], out)) ? DISP_E_TYPEMISMATCH : S_OK;
}

const std::array<DispMember<CNetworkCommand>, 7> kCommandMembers{{
    {1, "Code", disp::GetI4<&CNetworkCommand::get_Code>, disp::PutI4<&CNetworkCommand::put_Code>},
    {2, "Params",
     [](CNetworkCommand& s, Variant* r) {
         ComPtr<IOrqNetworkCommandParams> p;
         HRESULT hr = s.get_Params(p.ReleaseAndGetAddressOf());
         *r = Variant::Dispatch(p.Get());
         return hr;
     }},
    {3, "Param", nullptr, nullptr,
     [](CNetworkCommand& s, std::span<const Variant> a, Variant* r) {
         int32_t code = 0;
         if (HRESULT hr = ArgI4(a, 0, code); Failed(hr)) {
             return hr;
         }
         if (a.size() == 2) { // a put passes the code and the value
             return s.put_Param(code, a[1]);
         }
         return s.get_Param(code, r);
     }},
    {4, "ParamCount", disp::GetI4<&CNetworkCommand::get_ParamCount>},
    {5, "ParamExists", nullptr, nullptr,
     [](CNetworkCommand& s, std::span<const Variant> a, Variant* r) {
         int32_t code = 0;
         if (HRESULT hr = ArgI4(a, 0, code); Failed(hr)) {
             return hr;
         }
         VARIANT_BOOL b = 0;
         HRESULT hr = s.ParamExists(code, &b);
         *r = Variant::Fixed(VT_BOOL, static_cast<uint16_t>(b));
         return hr;
     }},
    {6, "ParamRemoveAll", nullptr, nullptr, disp::Call<CNetworkCommand, &CNetworkCommand::ParamRemoveAll>},
    {7, "ParamRemove", nullptr, nullptr,
     [](CNetworkCommand& s, std::span<const Variant> a, Variant*) {
         int32_t code = 0;
         if (HRESULT hr = ArgI4(a, 0, code); Failed(hr)) {
             return hr;
         }
         return s.ParamRemove(code);
     }},
}};

} // namespace

void* CNetworkCommand::FindInterface(const IID& iid) {
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IOrqNetworkCommand::kIID) {
        return static_cast<IOrqNetworkCommand*>(this);
    }
    if (iid == IID_IPersistStreamInit) {
        return static_cast<IPersistStreamInit*>(this);
    }
    return nullptr;
}

HRESULT CNetworkCommand::GetIDsOfNames(std::string_view name, DISPID* id) {
    return DispatchGetId<CNetworkCommand>(kCommandMembers, name, id);
}

// A put to Param is handled ahead of the table because a table putter takes a value alone and has
// no place for the code. Setting Param 5 to "x" comes as args {5, "x"}. The id tested here must
// match Param in kCommandMembers.
HRESULT CNetworkCommand::Invoke(DISPID id, uint16_t flags, std::span<const Variant> args, Variant* result) {
    // Param put arrives as a property put with the code and the value.
    if (id == 3 && (flags & DISPATCH_PROPERTYPUT)) {
        int32_t code = 0;
        if (args.size() != 2) {
            return DISP_E_BADPARAMCOUNT;
        }
        if (HRESULT hr = ArgI4(args, 0, code); Failed(hr)) {
            return hr;
        }
        return put_Param(code, args[1]);
    }
    return DispatchInvoke<CNetworkCommand>(kCommandMembers, *this, id, flags, args, result);
}

HRESULT CNetworkCommand::get_Code(int32_t* code) {
    if (!code) {
        return E_POINTER;
    }
    std::lock_guard guard(lock_);
    *code = code_;
    return S_OK;
}

HRESULT CNetworkCommand::put_Code(int32_t code) {
    std::lock_guard guard(lock_);
    // Putting the same code again leaves the command clean; put_Param does not compare and marks
    // it dirty even for an equal value.
    if (code != code_) {
        code_ = code;
        dirty_ = true;
    }
    return S_OK;
}

// Makes a new collection on each call. It refers to the command, but the command keeps no pointer
// to it, so no reference cycle arises.
HRESULT CNetworkCommand::get_Params(IOrqNetworkCommandParams** params) {
    if (!params) {
        return E_POINTER;
    }
    *params = MakeObject<CNetworkCommandParams>(ComPtr<CNetworkCommand>(this)).Detach();
    return S_OK;
}

// An absent code is not an error: value is cleared and S_OK returned, and ParamExists tells that
// apart from a stored empty value. When copying runs out of memory, the result is still S_OK and
// value carries E_OUTOFMEMORY as an error variant.
HRESULT CNetworkCommand::get_Param(int32_t code, Variant* value) {
    if (!value) {
        return E_POINTER;
    }
    std::lock_guard guard(lock_);
    value->Clear();
    auto it = params_.find(code);
    if (it != params_.end()) {
        try {
            *value = it->second;
        } catch (const std::bad_alloc&) {
            *value = Variant::Error(E_OUTOFMEMORY);
        }
    }
    return S_OK;
}

HRESULT CNetworkCommand::put_Param(int32_t code, const Variant& value) {
    std::lock_guard guard(lock_);
    dirty_ = true;
    try {
        params_[code] = value;
    } catch (const std::bad_alloc&) {
        // operator[] adds the entry before the value is copied. With no entry here, the map itself
        // could not grow and the call fails. Otherwise the copy failed, and the entry, new or
        // already there, becomes an error variant with S_OK returned.
        auto it = params_.find(code);
        if (it == params_.end()) {
            return E_OUTOFMEMORY;
        }
        it->second = Variant::Error(E_OUTOFMEMORY);
    }
    return S_OK;
}

HRESULT CNetworkCommand::get_ParamCount(int32_t* count) {
    if (!count) {
        return E_POINTER;
    }
    std::lock_guard guard(lock_);
    *count = static_cast<int32_t>(params_.size());
    return S_OK;
}

HRESULT CNetworkCommand::ParamExists(int32_t code, VARIANT_BOOL* exists) {
    if (!exists) {
        return E_POINTER;
    }
    std::lock_guard guard(lock_);
    *exists = params_.contains(code) ? 1 : 0;
    return S_OK;
}

HRESULT CNetworkCommand::ParamRemoveAll() {
    std::lock_guard guard(lock_);
    if (!params_.empty()) {
        dirty_ = true;
    }
    params_.clear();
    return S_OK;
}

HRESULT CNetworkCommand::ParamRemove(int32_t code) {
    std::lock_guard guard(lock_);
    if (params_.erase(code) == 0) {
        return S_FALSE;
    }
    dirty_ = true;
    return S_OK;
}

HRESULT CNetworkCommand::GetClassID(CLSID* clsid) {
    if (!clsid) {
        return E_POINTER;
    }
    *clsid = CLSID_NetworkCommand;
    return S_OK;
}

// S_FALSE is a success code too, so callers have to compare with S_OK rather than test Succeeded.
HRESULT CNetworkCommand::IsDirty() {
    std::lock_guard guard(lock_);
    return dirty_ ? S_OK : S_FALSE;
}

// LoadCommand expects empty params and fills them as it reads, so the old content goes first. A
// failed load leaves the part that was read, not the earlier command, and dirty_ stays false.
HRESULT CNetworkCommand::Load(IStream* stream) {
    if (!stream) {
        return E_INVALIDARG;
    }
    std::lock_guard guard(lock_);
    dirty_ = false;
    code_ = 0;
    params_.clear();
    return LoadCommand(stream, code_, params_);
}

// The lock is held for the whole write, so the code and parameters saved belong together. A failed
// write, or clearDirty being false, leaves the dirty flag as it was.
HRESULT CNetworkCommand::Save(IStream* stream, bool clearDirty) {
    if (!stream) {
        return E_INVALIDARG;
    }
    std::lock_guard guard(lock_);
    const HRESULT hr = SaveCommand(stream, code_, params_);
    if (Succeeded(hr) && clearDirty) {
        dirty_ = false;
    }
    return hr;
}

// The command's code is not passed on because it takes four bytes whatever its value.
HRESULT CNetworkCommand::GetSizeMax(uint64_t* size) {
    if (!size) {
        return E_POINTER;
    }
    std::lock_guard guard(lock_);
    return CommandSizeMax(params_, size);
}

HRESULT CNetworkCommand::InitNew() {
    std::lock_guard guard(lock_);
    dirty_ = false;
    code_ = 0;
    params_.clear();
    return S_OK;
}

// Returns a copy so that callers can walk the codes without holding lock_.
std::vector<int32_t> CNetworkCommand::Codes() {
    std::lock_guard guard(lock_);
    std::vector<int32_t> codes;
    codes.reserve(params_.size());
    for (const auto& entry : params_) {
        codes.push_back(entry.first);
    }
    return codes;
}

ComPtr<IOrqNetworkCommand> CreateNetworkCommand() {
    return MakeObject<CNetworkCommand>();
}

// The temporary pointer lives until the end of the statement. It then drops its reference, which
// leaves the caller's from QueryInterface, or destroys the command when the interface is refused.
HRESULT CreateNetworkCommand(const IID& iid, void** ppv) {
    return CreateNetworkCommand()->QueryInterface(iid, ppv);
}

} // namespace orq
