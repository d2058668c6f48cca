/*
 * Exposes the control's state to a dispatch caller through one static table, kMembers.
 * GetIDsOfNames and Invoke both hand that table to the platform's dispatch helpers, so a name and
 * its id come from the same row. A handler first checks the argument count, then converts the
 * arguments into locals, and touches the state or calls a hook only when that succeeded. A failed
 * call therefore leaves the state as it was and returns the first error.
 */
#include "controls/taskowiz/rules/ControlMembers.h"

#include "controls/taskowiz/TaskoWizIds.h"

#include <bit>
#include <limits>

namespace taskowiz {

namespace com = plat::com;
using com::Variant;

// Dates and doubles share the same 64-bit pattern and are copied without conversion. Other types
// go through the integer conversion, so they can give whole days only: the integer 2 becomes 2.0,
// midnight on 1 January 1900. No check is made that the number is a valid date; on failure out
// keeps its value.
HRESULT DateArg(const Variant& v, double& out) {
    switch (v.vt) {
    case com::VT_DATE:
    case com::VT_R8:
        out = std::bit_cast<double>(v.bits);
        return com::S_OK;
    case com::VT_R4:
        // A float occupies the low 32 bits of the payload, so the upper half is dropped before the
        // bits are reinterpreted.
        out = std::bit_cast<float>(static_cast<uint32_t>(v.bits));
        return com::S_OK;
    default: {
        int32_t whole = 0;
        const HRESULT hr = com::ChangeTypeToI4(v, whole);
        if (com::Succeeded(hr)) {
            out = whole;
        }
        return hr;
    }
    }
}

HRESULT LongArg(const Variant& v, int32_t& out) {
    return com::ChangeTypeToI4(v, out);
}

HRESULT ShortArg(const Variant& v, int16_t& out) {
    int32_t value = 0;
    const HRESULT hr = com::ChangeTypeToI4(v, value);
    if (com::Failed(hr)) {
        return hr;
    }
    // The range is checked before narrowing, because a plain cast would wrap: 40000 would turn
    // into -25536. It is reported as an overflow instead, and out stays untouched.
    if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max()) {
        return com::DISP_E_OVERFLOW;
    }
    out = static_cast<int16_t>(value);
    return com::S_OK;
}

// Numbers are not turned into text but give a type mismatch; an empty or null Variant clears out
// and succeeds.
HRESULT TextArg(const Variant& v, std::string& out) {
    if (v.vt == com::VT_BSTR) {
        out = v.str;
        return com::S_OK;
    }
    if (v.vt == com::VT_EMPTY || v.vt == com::VT_NULL) {
        out.clear();
        return com::S_OK;
    }
    return com::DISP_E_TYPEMISMATCH;
}

Variant DateValue(double oleDate) {
    // Stores the double's bit pattern, the form DateArg reads back, so the value makes the round
    // trip unchanged.
    return Variant::Fixed(com::VT_DATE, std::bit_cast<uint64_t>(oleDate));
}

namespace {

using Member = com::DispMember<ControlMembers>;
using Args = std::span<const Variant>;

// Converts into a temporary first, so a failed conversion neither alters the field nor sets
// modified. The field is expected to be one of c's own; the flag is set even when the new text
// equals the old.
HRESULT PutText(ControlMembers& c, std::string& field, const Variant& v) {
    std::string text;
    const HRESULT hr = TextArg(v, text);
    if (com::Succeeded(hr)) {
        field = std::move(text);
        c.modified = true;
    }
    return hr;
}

HRESULT Count(Args args, size_t wanted) {
    return args.size() == wanted ? com::S_OK : com::DISP_E_BADPARAMCOUNT;
}

// Runs one conversion after the other; the first failure wins.
template <class... F> HRESULT All(F&&... steps) {
    // The fold runs the steps from left to right and skips the rest after a failure. Callers must
    // therefore put Count first: the later steps index args, which may be too short until the
    // count has been confirmed.
    HRESULT hr = com::S_OK;
    ((hr = com::Succeeded(hr) ? steps() : hr), ...);
    return hr;
}

// A row holds the id, the name, the getter, the setter and the method, in that order. Properties
// fill the getter and setter; methods put nullptr there and supply the last entry. The getters,
// ShowWizard and GetParam write through r without a test, so it must not be null when they run.
const Member kMembers[] = {
    {DISPID_USERNAME, "UserName",
     [](ControlMembers& c, Variant* r) {
         *r = Variant::Text(c.state.userName);
         return com::S_OK;
     },
     [](ControlMembers& c, const Variant& v) { return PutText(c, c.state.userName, v); }},
    {DISPID_NUMCAMERAS, "NumCameras",
     [](ControlMembers& c, Variant* r) {
         *r = Variant::I2(c.state.numCameras);
         return com::S_OK;
     },
     [](ControlMembers& c, const Variant& v) {
         int16_t count = 0;
         const HRESULT hr = ShortArg(v, count);
         if (com::Succeeded(hr)) {
             // The count goes through the state's own setter rather than straight into the field,
             // unlike the text properties.
             c.state.SetNumCameras(count);
             c.modified = true;
         }
         return hr;
     }},
    {DISPID_REGISTRYKEY, "RegistryKey",
     [](ControlMembers& c, Variant* r) {
         *r = Variant::Text(c.state.registryKey);
         return com::S_OK;
     },
     [](ControlMembers& c, const Variant& v) { return PutText(c, c.state.registryKey, v); }},
    {DISPID_APPPATH, "AppPath",
     [](ControlMembers& c, Variant* r) {
         *r = Variant::Text(c.state.appPath);
         return com::S_OK;
     },
     [](ControlMembers& c, const Variant& v) { return PutText(c, c.state.appPath, v); }},
    {DISPID_SHOWWIZARD, "ShowWizard", nullptr, nullptr,
     [](ControlMembers& c, Args args, Variant* r) {
         int32_t type = 0;
         const HRESULT hr = All([&] { return Count(args, 1); }, [&] { return LongArg(args[0], type); });
         if (com::Failed(hr)) {
             return hr;
         }
         // Without a hook the call still succeeds and reports that no wizard was shown.
         const bool shown = c.hooks.showWizard ? c.hooks.showWizard(type) : false;
         *r = Variant::Bool(shown);
         return com::S_OK;
     }},
    {DISPID_ADDRECORDING, "AddRecording", nullptr, nullptr,
     [](ControlMembers& c, Args args, Variant*) {
         double date = 0;
         const HRESULT hr = All([&] { return Count(args, 1); }, [&] { return DateArg(args[0], date); });
         if (com::Succeeded(hr)) {
             // One date is added per call, while the span functions read a flat list as start,
             // end, start, end. The order of calls thus decides which dates form a pair.
             c.state.recordings.push_back(date);
         }
         return hr;
     }},
    {DISPID_REMOVERECORDINGS, "RemoveRecordings", nullptr, nullptr,
     [](ControlMembers& c, Args args, Variant*) {
         const HRESULT hr = Count(args, 0);
         if (com::Succeeded(hr)) {
             c.state.RemoveRecordings();
         }
         return hr;
     }},
    {DISPID_GETPARAM, "GetParam", nullptr, nullptr,
     [](ControlMembers&, Args args, Variant* r) {
         int32_t which = 0;
         const HRESULT hr = All([&] { return Count(args, 1); }, [&] { return LongArg(args[0], which); });
         // The argument is converted only to report a bad one; the result is an empty Variant
         // whatever number was asked for.
         if (com::Succeeded(hr)) {
             *r = Variant();
         }
         return hr;
     }},
    {DISPID_SETCAMERAINFO, "SetCameraInfo", nullptr, nullptr,
     [](ControlMembers& c, Args args, Variant*) {
         int16_t id = 0;
         std::string name;
         int32_t access = 0;
         const HRESULT hr = All([&] { return Count(args, 3); }, [&] { return ShortArg(args[0], id); },
                                [&] { return TextArg(args[1], name); }, [&] { return LongArg(args[2], access); });
         if (com::Succeeded(hr)) {
             c.state.SetCameraInfo(id, name, access);
         }
         return hr;
     }},
    {DISPID_UPDATEPROGRESS, "UpdateProgress", nullptr, nullptr,
     [](ControlMembers& c, Args args, Variant*) {
         int16_t percent = 0;
         const HRESULT hr = All([&] { return Count(args, 1); }, [&] { return ShortArg(args[0], percent); });
         // A missing hook is not an error: the percentage is dropped and the caller still gets
         // success.
         if (com::Succeeded(hr) && c.hooks.progress) {
             c.hooks.progress(percent);
         }
         return hr;
     }},
    {DISPID_UPDATETIMELEFT, "UpdateTimeLeft", nullptr, nullptr,
     [](ControlMembers& c, Args args, Variant*) {
         std::string text;
         const HRESULT hr = All([&] { return Count(args, 1); }, [&] { return TextArg(args[0], text); });
         if (com::Succeeded(hr) && c.hooks.timeLeft) {
             c.hooks.timeLeft(text);
         }
         return hr;
     }},
    {DISPID_SETPARENTAPP, "SetParentApp", nullptr, nullptr,
     [](ControlMembers& c, Args args, Variant*) {
         int32_t parent = 0;
         const HRESULT hr = All([&] { return Count(args, 1); }, [&] { return LongArg(args[0], parent); });
         if (com::Succeeded(hr)) {
             c.state.parentApp = parent;
         }
         return hr;
     }},
    {DISPID_ADDARCHIVE, "AddArchive", nullptr, nullptr,
     [](ControlMembers& c, Args args, Variant*) {
         double date = 0;
         const HRESULT hr = All([&] { return Count(args, 1); }, [&] { return DateArg(args[0], date); });
         if (com::Succeeded(hr)) {
             c.state.archives.push_back(date);
         }
         return hr;
     }},
    {DISPID_ADDRECORDINGINFO, "AddRecordingInfo", nullptr, nullptr,
     [](ControlMembers& c, Args args, Variant*) {
         // The conversions write straight into this local record, so a bad end date discards the
         // path and start already read instead of storing half an entry.
         RecordingFile file;
         const HRESULT hr =
             All([&] { return Count(args, 3); }, [&] { return TextArg(args[0], file.path); },
                 [&] { return DateArg(args[1], file.start); }, [&] { return DateArg(args[2], file.end); });
         if (com::Succeeded(hr)) {
             c.state.recordingFiles.push_back(std::move(file));
         }
         return hr;
     }},
};

} // namespace

HRESULT ControlMembers::GetIDsOfNames(std::string_view name, com::DISPID* id) {
    return com::DispatchGetId<ControlMembers>(kMembers, name, id);
}

HRESULT ControlMembers::Invoke(com::DISPID id, uint16_t flags, std::span<const Variant> args, Variant* result) {
    return com::DispatchInvoke<ControlMembers>(kMembers, *this, id, flags, args, result);
}

} // namespace taskowiz
