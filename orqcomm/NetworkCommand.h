#pragma once

#include "orqcomm/CommandStream.h"

#include <mutex>

namespace orq {

// A command: a code and parameters keyed by code, each a VARIANT. It persists
// itself in the command stream form.
class CNetworkCommand : public IOrqNetworkCommand, public IPersistStreamInit {
public:
    HRESULT QueryInterface(const IID& iid, void** ppv) override = 0;
    uint32_t AddRef() override = 0;
    uint32_t Release() override = 0;

    // IDispatch
    HRESULT GetIDsOfNames(std::string_view name, DISPID* id) override;
    HRESULT Invoke(DISPID id, uint16_t flags, std::span<const Variant> args, Variant* result) override;

    // IOrqNetworkCommand
    HRESULT get_Code(int32_t* code) override;
    HRESULT put_Code(int32_t code) override;
    HRESULT get_Params(IOrqNetworkCommandParams** params) override;
    HRESULT get_Param(int32_t code, Variant* value) override;
    HRESULT put_Param(int32_t code, const Variant& value) override;
    HRESULT get_ParamCount(int32_t* count) override;
    HRESULT ParamExists(int32_t code, VARIANT_BOOL* exists) override;
    HRESULT ParamRemoveAll() override;
    HRESULT ParamRemove(int32_t code) override;

    // IPersistStreamInit
    HRESULT GetClassID(CLSID* clsid) override;
    HRESULT IsDirty() override;
    HRESULT Load(IStream* stream) override;
    HRESULT Save(IStream* stream, bool clearDirty) override;
    HRESULT GetSizeMax(uint64_t* size) override;
    HRESULT InitNew() override;

    // The codes present now, in the map's order.
    std::vector<int32_t> Codes();

protected:
    void* FindInterface(const IID& iid);

private:
    std::mutex lock_;
    bool dirty_ = false;
    int32_t code_ = 0;
    ParamMap params_;
};

ComPtr<IOrqNetworkCommand> CreateNetworkCommand();
HRESULT CreateNetworkCommand(const IID& iid, void** ppv);

} // namespace orq
