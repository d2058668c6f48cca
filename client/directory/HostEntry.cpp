/*
 * Returns a host entry to its blank state, which the constructor also relies on.
 */
#include "client/directory/HostEntry.h"

// The zeros differ from a new CHostDB row, which has port 6107 and quality 3500; a field added to
// the entry needs its line here.
void tagHOSTENTRY::Reset() {
    Name.clear();
    Phone.clear();
    Login.clear();
    Password.clear();
    DialUpHostID.clear();
    CallMePhone.clear();
    Connection = 0;
    VCompressorID = 0;
    Quality = 0;
    KeyFrame = 0;
    CircHost = 0;
    LineCorrection = 0;
    DynamicIP = 0;
    RetryCount = 0;
    NextRetryTick = 0;
    bReconnect = 0;
    ReceiveAudio = 0;
    SendAudio = 0;
    StartRecord = 0;
    IsUserDefinedPort = 0;
    IPProtocolPort = 0;
    CallMe = 0;
    bAuxFlag = 0;
    UseTcpHolePunching = 0;
    SessionKey = 0;
    for (HostCameraRecord& record : Cameras) {
        record = HostCameraRecord{};
    }
}
