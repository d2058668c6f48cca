#pragma once

#include <cstdint>
#include <string>

// What a host reported about one of its cameras (CMD_CAMERASETTINGS and the
// camera information). Plain records shared by the directory, the camera
// windows and the host sessions, which fill them (HostRecordFill.h). The same record sits in every host entry of the
// directory; the comments give the item tag that fills each field.
struct HostCameraRecord {
    int32_t nCameraNumber = 0;           // 7
    char szCameraName[32] = {};          // 8
    uint32_t nPTZDeviceType = 0;         // 13
    uint32_t nAudioInput = 0;            // 361
    uint32_t nControlLevel = 0;          // 24
    uint8_t bAssigned = 0;               // 10
    uint8_t bColor = 0;                  // 11
    uint8_t bAvailable = 0;              // assigned and enabled (CHostInfo::UpdateCameraAvailable)
    uint8_t bEnabled = 0;                // 12
    uint8_t bVisualWarning = 0;          // 14
    uint8_t bAudibleWarning = 0;         // 15
    uint8_t bEnableRecording = 0;        // 16
    uint8_t bSwitchToSelectedWindow = 0; // 17
    uint8_t bSwitchToFullScreen = 0;     // 25
    uint8_t bSendEmail = 0;              // 26
    uint8_t bAddSnapshotToEmail = 0;     // 27
    uint8_t bPlaceOutgoingCall = 0;      // 18
    uint8_t bEnableRemoteAccess = 0;     // 28
    uint8_t bAlarmOnMotion = 0;          // 19
    uint8_t bAlarmOnNoSignal = 0;        // 20
    int32_t nPictureOffset = 0;          // 280
    int32_t nPictureGain = 0;            // 281
    uint8_t bOmniLens = 0;               // 29
    uint8_t bDewarping = 0;              // 30
    int32_t nLensCenterX = 0;            // 34
    int32_t nLensCenterY = 0;            // 35
    int32_t nLensSizeX = 0;              // 36
    int32_t nLensSizeY = 0;              // 37
    uint8_t bCeilingMount = 0;           // 38
    double dPan = 0.0;                   // 31
    double dTilt = 0.0;                  // 32
    double dZoom = 0.0;                  // 33
    uint8_t bPanomorphLens = 0;          // 45
    int32_t nFurtherValue1 = 0;          // 47
    int32_t nFurtherValue2 = 0;          // 46
    uint8_t bOverlayFlag43 = 0;          // 43
    uint8_t bOverlayFlag42 = 0;          // 42
    uint8_t bOverlayFlag44 = 0;          // 44
    char szWebAddress[256] = {};         // 349
    char szWebUser[32] = {};             // 350
    char szWebPassword[33] = {};         // 351
    int32_t nWebPort = 0;                // 353; 80 in a new session's records
    uint8_t bWebFlag = 0;                // 352: an IP camera with a web page
    uint8_t bRecordByte365 = 0;          // 365
};

// One digital output of a host.
struct HostOutputRecord {
    uint8_t nState = 0;  // 326
    std::string strName; // 325
    uint8_t bFlag = 0;   // 329
};

// What a host session knows about its host: counts, settings and access
// rights, and one record per camera and per digital output.
class CHostInfo {
public:
    static constexpr int kMaxCameras = 64;
    static constexpr int kMaxOutputs = 16;
    // Web port of a camera until the host reports one.
    static constexpr int32_t kDefaultWebPort = 80;

    CHostInfo();
    virtual ~CHostInfo() = default;

    // Record k is available when it is both assigned and enabled. Numbers
    // outside 0 to 63 are ignored.
    void UpdateCameraAvailable(int camera);

    int32_t m_nCameraCount = 0;           // system information, item 1
    int32_t m_nOutputCount = 0;           // system information, item 328
    uint8_t m_bHostSetting2 = 0;          // host settings, item 2
    uint8_t m_bHostSetting3 = 0;          // host settings, item 3
    uint8_t m_bAccess4 = 0;               // access, item 4
    uint8_t m_bAccess5 = 0;               // access, item 5
    uint8_t m_bAccess6 = 0;               // access, item 6
    uint8_t m_bAccess279 = 0;             // access, item 279
    uint8_t m_bAccess293 = 0;             // access, item 293
    uint8_t m_bAccess309 = 0;             // access, item 309
    uint8_t m_bRecordingRight = 0;        // access, item 311: local recording allowed
    uint8_t m_bAccess314 = 0;             // access, item 314
    uint8_t m_bControlRight = 0;          // host settings, item 313: camera control allowed
    uint8_t m_bAccess316 = 0;             // access, item 316
    uint8_t m_bOperatorAudioAccepted = 0; // host settings, item 318
    uint8_t m_bBlockAudioForm = 0;        // system information, item 354
    HostCameraRecord m_cameras[kMaxCameras];
    HostOutputRecord m_outputs[kMaxOutputs];
};
