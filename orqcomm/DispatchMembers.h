#pragma once

// Ready-made dispatch table slots for the property and method shapes the
// objects of this library share, so each table only names its members.

#include "orqcomm/OrqInterfaces.h"

#include <type_traits>

namespace orq::disp {

template <class> struct MemberOf;
template <class T, class A> struct MemberOf<HRESULT (T::*)(A)> {
    using Self = T;
    using Arg = std::remove_cvref_t<std::remove_pointer_t<A>>;
};
template <auto M> using SelfOf = typename MemberOf<decltype(M)>::Self;
template <auto M> using ArgOf = typename MemberOf<decltype(M)>::Arg;

// An integer or enum getter, answered as VT_I4.
template <auto Get> HRESULT GetI4(SelfOf<Get>& s, Variant* r) {
    ArgOf<Get> v{};
    HRESULT hr = (s.*Get)(&v);
    *r = Variant::I4(v);
    return hr;
}

template <auto Put> HRESULT PutI4(SelfOf<Put>& s, const Variant& v) {
    int32_t n = 0;
    return Failed(ChangeTypeToI4(v, n)) ? DISP_E_TYPEMISMATCH : (s.*Put)(n);
}

template <auto Get> HRESULT GetText(SelfOf<Get>& s, Variant* r) {
    Bstr text;
    HRESULT hr = (s.*Get)(&text);
    *r = Variant::Text(text);
    return hr;
}

template <auto Put> HRESULT PutText(SelfOf<Put>& s, const Variant& v) {
    return v.vt == VT_BSTR ? (s.*Put)(v.str) : DISP_E_TYPEMISMATCH;
}

// A method without arguments or result.
template <class T, HRESULT (T::*Method)()> HRESULT Call(T& s, std::span<const Variant>, Variant*) {
    return (s.*Method)();
}

// A collection's Item(index), answered as VT_DISPATCH.
template <class T, class I> HRESULT Item(T& s, std::span<const Variant> a, Variant* r) {
    if (a.size() != 1) {
        return DISP_E_BADPARAMCOUNT;
    }
    ComPtr<I> item;
    HRESULT hr = s.get_Item(a[0], item.ReleaseAndGetAddressOf());
    if (Succeeded(hr)) {
        *r = Variant::Dispatch(item.Get());
    }
    return hr;
}

// A collection's _NewEnum, answered as VT_UNKNOWN.
template <class T> HRESULT NewEnum(T& s, Variant* r) {
    ComPtr<IUnknown> e;
    HRESULT hr = s.get__NewEnum(e.ReleaseAndGetAddressOf());
    *r = Variant::Unknown(e.Get());
    return hr;
}

// Send(command): anything that is not a command arrives as null.
template <class T> HRESULT Send(T& s, std::span<const Variant> a, Variant*) {
    if (a.size() != 1) {
        return DISP_E_BADPARAMCOUNT;
    }
    ComPtr<IOrqNetworkCommand> command;
    if (a[0].object) {
        a[0].object->QueryInterface(IOrqNetworkCommand::kIID, command.AsOut());
    }
    return s.Send(command.Get());
}

} // namespace orq::disp
