#pragma once

#include <cstdint>
#include <string>

#include "client/video/HostInfo.h"

// FourCC codes of the video codecs a host entry names (first character in the low byte).
inline constexpr uint32_t kFourCCMjpg = 0x67706A6D; // "mjpg" = 1735420525
inline constexpr uint32_t kFourCCVidc = 0x63646976; // "vidc" = 1667524982

// Connection kinds of a host entry.
inline constexpr int32_t kConnectionModem = 0;
inline constexpr int32_t kConnectionTcpIp = 1;

// One host of the connection directory. A plain record: copies carry every
// field, the reconnect state and the 64 embedded camera records.
struct tagHOSTENTRY {
    static constexpr int kCameraRecords = 64;

    tagHOSTENTRY() { Reset(); }

    // Empties the texts, zeroes every number and flag and the camera records.
    void Reset();

    std::string Name;
    std::string Phone;
    std::string Login;
    std::string Password;
    std::string DialUpHostID;
    int32_t Connection = 0;
    uint32_t VCompressorID = 0;
    uint32_t Quality = 0;
    uint32_t KeyFrame = 0;
    uint8_t CircHost = 0;
    uint8_t LineCorrection = 0;
    uint8_t DynamicIP = 0;
    uint32_t RetryCount = 0;
    // Milliseconds of the monotonic clock (plat::MonotonicMs) at which the
    // next reconnect is due; 64-bit, so it never wraps.
    uint64_t NextRetryTick = 0;
    uint8_t bReconnect = 0;
    uint8_t ReceiveAudio = 0;
    uint8_t SendAudio = 0;
    uint8_t StartRecord = 0;
    uint8_t IsUserDefinedPort = 0;
    uint32_t IPProtocolPort = 0;
    uint8_t CallMe = 0;
    uint8_t bAuxFlag = 0;
    uint8_t UseTcpHolePunching = 0;
    uint32_t SessionKey = 0;
    std::string CallMePhone;
    HostCameraRecord Cameras[kCameraRecords];
};
