#pragma once

#include "client/video/HostInfo.h"

class CInfoCmd;

// Copies every item of a camera-settings command that is present into its
// field; absent items leave their fields as they were, texts longer than their
// field are cut to the field's size minus one.
void FillHostCameraRecord(const CInfoCmd& cmd, HostCameraRecord& record);
// The same for a digital-output settings command.
void FillHostOutputRecord(const CInfoCmd& cmd, HostOutputRecord& record);
