#pragma once

#include "client/playback/PlaybackDlgRules.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CRecExtract;
class CRecManager;
class CRecording;
class QWidget;

// The named channels of the recording being played, as the save dialogs
// offer them.
struct SaveChannels {
    struct Channel {
        int index = 0;
        std::string name;
        bool sound = false;
    };
    std::vector<Channel> channels;
};
SaveChannels ChannelsOf(CRecExtract* reader);

// The save dialogs of a selection (from and to in seconds; recording null:
// all managed recordings). Each asks for the file and its options, then runs
// the export dialog modally on the job; the choice made is returned (none
// when the operator cancelled).
std::optional<playdlg::ArchiveChoice> SaveArchiveAs(CRecManager& manager, int64_t from, int64_t to,
                                                     CRecording* recording, const SaveChannels& channels,
                                                     QWidget* owner);
// repaintView: run once the MP4 file is chosen, before the export starts, so
// that the view behind the closed file dialog is drawn again at once.
std::optional<playdlg::Mp4Choice> SaveMP4As(CRecManager& manager, int64_t from, int64_t to, CRecording* recording,
                                            const SaveChannels& channels, QWidget* owner,
                                            const std::function<void()>& repaintView = {});
