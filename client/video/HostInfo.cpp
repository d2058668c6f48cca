/*
 * Starts each camera record on the default web port and works out availability from the assigned
 * and enabled flags.
 */
#include "client/video/HostInfo.h"

CHostInfo::CHostInfo() {
    for (HostCameraRecord& camera : m_cameras) {
        camera.nWebPort = kDefaultWebPort;
    }
}

void CHostInfo::UpdateCameraAvailable(int camera) {
    if (camera < 0 || camera >= kMaxCameras) {
        return;
    }
    HostCameraRecord& record = m_cameras[camera];
    record.bAvailable = (record.bAssigned != 0 && record.bEnabled != 0) ? 1 : 0;
}
