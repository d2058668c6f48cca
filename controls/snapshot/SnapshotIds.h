#pragma once

#include "platform/com/Unknown.h"

#include <cstdint>

// Identifiers of the snapshot control (libKXSNAPSHOT), our own besides the
// member ids, which hosts call by number.
namespace kxsnap {

inline constexpr plat::com::CLSID CLSID_KXSnapshot{0x4b58536e61707368, 0x6f74000000000001};
inline constexpr plat::com::IID IID_DKXSnapshot{0x4b58536e61707368, 0x6f74000000000002};
// The event interface (its only event, ReadyStateChange, is never raised).
inline constexpr plat::com::IID DIID_DKXSnapshotEvents{0x4b58536e61707368, 0x6f74000000000003};

inline constexpr const char* kProgId = "KXSNAPSHOT.KXSnapshotCtrl";
inline constexpr const char* kVersionedProgId = "KXSNAPSHOT.KXSnapshotCtrl.1";

// Member ids.
inline constexpr int32_t DISPID_SHOWSNAPSHOTMANAGER = 1;
inline constexpr int32_t DISPID_ADDSHAPSHOT = 2;
inline constexpr int32_t DISPID_SETPARENTPATH = 3;
inline constexpr int32_t DISPID_ISMANAGERVISIBLE = 4;
inline constexpr int32_t DISPID_CONVERTFILETO = 5;
inline constexpr int32_t DISPID_SHOWIMAGEEDITOR = 6;
inline constexpr int32_t DISPID_SETEMBEDEDMODE = 7;
inline constexpr int32_t DISPID_READYSTATE = -525;
inline constexpr int32_t DISPID_READYSTATECHANGE = -609;

// The stock ready state the control reports from creation on (loading).
inline constexpr int32_t kReadyStateLoading = 1;

} // namespace kxsnap
