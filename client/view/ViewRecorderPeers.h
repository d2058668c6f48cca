#pragma once

#include "client/audio/SoundMgrPeers.h"
#include "client/shell/MainView.h"

#include <functional>
#include <memory>

class CViewSettings;
class DriveStatState;
class IVWndServices;
class RecStatState;

// The recorder's peers on the desk: the camera windows (by their slots), the
// sound manager's capture, and the two status bars' states. The recording
// manager's thread uses them until it has ended; the camera windows and the
// sound manager go only after that (the application ends the thread first).
// statusBars may be null (a view without a frame's bars).
RecorderPeers MakeViewRecorderPeers(std::shared_ptr<IVWndServices> windows,
                                    std::shared_ptr<CViewSettings> settings,
                                    std::shared_ptr<RecStatState> recStat,
                                    std::shared_ptr<DriveStatState> driveStat);

// The sound manager's way into the recorder: captured sound goes to it while
// it records with the "Sound" setting on.
std::shared_ptr<ISoundRecorder> MakeSoundRecorder(IRecorder& recorder);
