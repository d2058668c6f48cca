/*
 * Moves settings that arrive as tagged items in a CInfoCmd into the records of a host's cameras
 * and digital outputs. Each call looks up one tag and writes one field of its own, so the order of
 * the calls does not affect the result. Neither function reports which items it found, so a caller
 * that needs known values for the rest must set the record up beforehand.
 */
#include "client/hostcomm/HostRecordFill.h"

#include "platform/bytes/LittleEndian.h"
#include "client/hostcomm/InfoCmd.h"
#include "client/hostcomm/ItemValues.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// N is deduced from the array, so the limit follows the field when its size changes. An item that
// is present but empty still writes and leaves an empty string.
template <size_t N> void CopyText(const CInfoCmd& cmd, uint32_t tag, char (&field)[N]) {
    std::string text;
    if (cmd.GetString(tag, text)) {
        // With N = 32, a text of 40 bytes gives count = 31, and the terminator goes to field[31].
        const size_t count = std::min(text.size(), N - 1);
        std::memcpy(field, text.data(), count);
        field[count] = '\0';
    }
}

} // namespace

void FillHostCameraRecord(const CInfoCmd& cmd, HostCameraRecord& r) {
    CopyItem(cmd, 7, r.nCameraNumber);
    CopyText(cmd, 8, r.szCameraName);
    CopyItem(cmd, 13, r.nPTZDeviceType);
    CopyItem(cmd, 361, r.nAudioInput);
    CopyItem(cmd, 24, r.nControlLevel);
    CopyItem(cmd, 10, r.bAssigned);
    CopyItem(cmd, 11, r.bColor);
    CopyItem(cmd, 12, r.bEnabled);
    CopyItem(cmd, 14, r.bVisualWarning);
    CopyItem(cmd, 15, r.bAudibleWarning);
    CopyItem(cmd, 16, r.bEnableRecording);
    CopyItem(cmd, 17, r.bSwitchToSelectedWindow);
    CopyItem(cmd, 25, r.bSwitchToFullScreen);
    CopyItem(cmd, 26, r.bSendEmail);
    CopyItem(cmd, 27, r.bAddSnapshotToEmail);
    CopyItem(cmd, 18, r.bPlaceOutgoingCall);
    CopyItem(cmd, 28, r.bEnableRemoteAccess);
    CopyItem(cmd, 19, r.bAlarmOnMotion);
    CopyItem(cmd, 20, r.bAlarmOnNoSignal);
    CopyItem(cmd, 280, r.nPictureOffset);
    CopyItem(cmd, 281, r.nPictureGain);
    CopyItem(cmd, 29, r.bOmniLens);
    CopyItem(cmd, 30, r.bDewarping);
    CopyItem(cmd, 34, r.nLensCenterX);
    CopyItem(cmd, 35, r.nLensCenterY);
    CopyItem(cmd, 36, r.nLensSizeX);
    CopyItem(cmd, 37, r.nLensSizeY);
    CopyItem(cmd, 38, r.bCeilingMount);
    CopyItem(cmd, 31, r.dPan);
    CopyItem(cmd, 32, r.dTilt);
    CopyItem(cmd, 33, r.dZoom);
    CopyItem(cmd, 45, r.bPanomorphLens);
    CopyItem(cmd, 47, r.nFurtherValue1);
    CopyItem(cmd, 46, r.nFurtherValue2);
    CopyItem(cmd, 43, r.bOverlayFlag43);
    CopyItem(cmd, 42, r.bOverlayFlag42);
    CopyItem(cmd, 44, r.bOverlayFlag44);
    CopyText(cmd, 349, r.szWebAddress);
    CopyText(cmd, 350, r.szWebUser);
    CopyText(cmd, 351, r.szWebPassword);
    CopyItem(cmd, 353, r.nWebPort);
    CopyItem(cmd, 352, r.bWebFlag);
    CopyItem(cmd, 365, r.bRecordByte365);
}

void FillHostOutputRecord(const CInfoCmd& cmd, HostOutputRecord& record) {
    CopyItem(cmd, 326, record.nState);
    std::string name;
    // Read through a local, so strName changes only when GetString succeeds.
    if (cmd.GetString(325, name)) {
        record.strName = name;
    }
    CopyItem(cmd, 329, record.bFlag);
}
