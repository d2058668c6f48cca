#include "client/playback/PlaybackDlgRules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <clocale>

using namespace playdlg;

namespace {

plat::SYSTEMTIME At(int y, int mo, int d, int h, int mi, int s) {
    plat::SYSTEMTIME t{};
    t.wYear = static_cast<uint16_t>(y);
    t.wMonth = static_cast<uint16_t>(mo);
    t.wDay = static_cast<uint16_t>(d);
    t.wHour = static_cast<uint16_t>(h);
    t.wMinute = static_cast<uint16_t>(mi);
    t.wSecond = static_cast<uint16_t>(s);
    return t;
}

} // namespace

// Catches fast speeds that do not double from play, do not restart on a
// change of direction, or overflow past the cap.
TEST(PlaybackTransport, FastSpeedsDoubleChangeDirectionAndStopAtTheCap) {
    Transport t{kStatePlaying, 0};
    std::vector<int> speeds;
    for (int command : {kFastForward, kFastForward, kFastForward, kFastRewind, kFastRewind}) {
        const TransportResult r = ApplyTransport(t, command);
        EXPECT_EQ(r.call, PlayerCall::Play);
        t = r.next;
        speeds.push_back(t.speed);
    }
    EXPECT_EQ(speeds, (std::vector<int>{2, 4, 8, -2, -4}));
    EXPECT_EQ(t.state, kStateFastRewind);
    for (int i = 0; i < 40; ++i) {
        t = ApplyTransport(t, kFastForward).next;
    }
    EXPECT_EQ(t.speed, kMaxFastSpeed);
    for (int i = 0; i < 40; ++i) {
        t = ApplyTransport(t, kFastRewind).next;
    }
    EXPECT_EQ(t.speed, -kMaxFastSpeed);
}

// Catches Stop or Play sending their player command again from the state
// they lead to, and steps or recording jumps changing the speed.
TEST(PlaybackTransport, CommandTable) {
    struct Case {
        Transport from;
        int command;
        Transport to;
        PlayerCall call;
    };
    const Case cases[] = {
        {{kStatePlaying, 0}, kStop, {kStateStopped, 0}, PlayerCall::Pause},
        {{kStateStopped, 0}, kStop, {kStateStopped, 0}, PlayerCall::None},
        {{kStateFastForward, 8}, kStop, {kStateStopped, 0}, PlayerCall::Pause},
        {{kStateStopped, 0}, kPlay, {kStatePlaying, 0}, PlayerCall::Play},
        {{kStatePlaying, 0}, kPlay, {kStatePlaying, 0}, PlayerCall::None},
        {{kStateFastForward, 4}, kPlay, {kStatePlaying, 0}, PlayerCall::Play},
        {{kStateFastForward, 4}, kForward, {kStateStepForward, 4}, PlayerCall::StepForward},
        {{kStateFastRewind, -2}, kRewind, {kStateStepBack, -2}, PlayerCall::StepBack},
        {{kStatePlaying, 0}, kNextRecording, {kStateStopped, 0}, PlayerCall::NextRecording},
        {{kStateFastForward, 2}, kPrevRecording, {kStateStopped, 2}, PlayerCall::PrevRecording},
        {{kStatePlaying, 0}, 12345, {kStatePlaying, 0}, PlayerCall::None},
    };
    for (const Case& c : cases) {
        const TransportResult r = ApplyTransport(c.from, c.command);
        EXPECT_EQ(r.next, c.to) << c.command;
        EXPECT_EQ(r.call, c.call) << c.command;
    }
    EXPECT_TRUE(IsTransportChecked(kStop, kStateStepBack));
    EXPECT_TRUE(IsTransportChecked(kStop, kStateStepForward));
    EXPECT_FALSE(IsTransportChecked(kForward, kStateStepForward));
    EXPECT_TRUE(IsTransportChecked(kFastRewind, kStateFastRewind));
}

// Catches a wrong jog-dial table (speeds, snapping) and a release at the
// same place acting again.
TEST(PlaybackJogDial, ReleaseTable) {
    struct Case {
        int position;
        Transport to;
        std::optional<int> snap;
    };
    const Case cases[] = {
        {0, {kStateFastRewind, -9}, std::nullopt}, {5, {kStateFastRewind, -4}, std::nullopt},
        {8, {kStateFastRewind, -1}, std::nullopt}, {9, {kStateStopped, 0}, 10},
        {11, {kStateStopped, 0}, 10},              {12, {kStatePlaying, 0}, 13},
        {14, {kStatePlaying, 0}, 13},              {15, {kStateFastForward, 1}, std::nullopt},
        {24, {kStateFastForward, 10}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto r = ApplyJog(c.position, c.position == 13 ? 10 : 13, {kStatePlaying, 0});
        ASSERT_TRUE(r.has_value()) << c.position;
        EXPECT_EQ(r->next, c.to) << c.position;
        EXPECT_EQ(r->snapTo, c.snap) << c.position;
    }
    EXPECT_FALSE(ApplyJog(5, 5, {kStateFastRewind, -4}).has_value());
}

// Catches the slider placed off the state's position, notably a fast speed
// beyond the slider's range not clamped to its end.
TEST(PlaybackJogDial, PlacementFollowsStateAndClamps) {
    EXPECT_EQ(JogPlacement({kStateStopped, 0}), 10);
    EXPECT_EQ(JogPlacement({kStateStepBack, 4}), 10);
    EXPECT_EQ(JogPlacement({kStatePlaying, 0}), 13);
    EXPECT_EQ(JogPlacement({kStateFastForward, 4}), 18);
    EXPECT_EQ(JogPlacement({kStateFastForward, 16}), 24);
    EXPECT_EQ(JogPlacement({kStateFastRewind, -4}), 5);
    EXPECT_EQ(JogPlacement({kStateFastRewind, -64}), 0);
}

// Catches marks that leave an inverted selection, a first mark that does not
// create a zero-length selection, and a save allowed below five seconds.
TEST(PlaybackSelection, MarkingAndTheFiveSecondRule) {
    const int64_t ten = 36000;
    Selection s = MarkStart({}, ten);
    EXPECT_EQ(s, (Selection{ten, ten, true}));
    s = MarkEnd(s, ten + 5);
    EXPECT_TRUE(CanSaveSelection(s));
    s = MarkEnd(s, ten + 4);
    EXPECT_FALSE(CanSaveSelection(s));
    // An end before the start collapses the selection to the end.
    s = MarkEnd(s, ten - 3600);
    EXPECT_EQ(s, (Selection{ten - 3600, ten - 3600, true}));
    EXPECT_FALSE(CanSaveSelection(s));
    // A start after the end moves both.
    s = MarkStart({ten, ten + 10, true}, ten + 20);
    EXPECT_EQ(s, (Selection{ten + 20, ten + 20, true}));
    EXPECT_EQ(MarkEnd({}, ten), (Selection{ten, ten, true}));
    EXPECT_FALSE(CanSaveSelection({ten, ten + 60, false}));
}

// Catches the auto-mute lifting a mute the operator chose, not muting a
// channel without sound, muting with a capture board present, or moving the
// channel away when no channel has sound.
TEST(PlaybackSound, AutoMuteTable) {
    const std::vector<bool> twoOfFour{false, true, false, true};
    const std::vector<bool> none{false, false, false, false};
    struct Case {
        SoundState from;
        int requested;
        std::vector<bool> sound;
        bool board;
        SoundState to;
    };
    const Case cases[] = {
        {{0, false, false}, 1, twoOfFour, false, {1, false, false}},
        {{1, false, false}, 0, twoOfFour, false, {1, true, true}},
        {{1, true, true}, 3, twoOfFour, false, {3, false, false}},
        {{1, true, false}, 3, twoOfFour, false, {3, true, false}}, // the operator's mute stays
        {{2, false, false}, 0, none, false, {2, true, true}},
        {{1, false, false}, 2, twoOfFour, true, {1, false, false}}, // capture board: no auto-mute
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseSoundChannel(c.from, c.requested, c.sound, c.board), c.to) << c.requested;
    }
    EXPECT_EQ(CheckedAudioChannel({1, true, true}, 2), 2);
    EXPECT_EQ(CheckedAudioChannel({1, true, false}, 2), 1);
}

// Catches a tree text that drops whole days from the length, a recording
// across midnight filed under the second day, and a day left empty.
TEST(PlaybackTree, TextsAndDayGrouping) {
    const plat::SYSTEMTIME start = At(2024, 3, 5, 23, 59, 30);
    EXPECT_EQ(RecordingItemText(start, At(2024, 3, 6, 0, 0, 45)), "23:59:30 (00:01:15)");
    EXPECT_EQ(RecordingItemText(At(2024, 3, 5, 10, 0, 0), At(2024, 3, 6, 13, 5, 0)), "10:00:00 (27:05:00)");
    EXPECT_EQ(DayText(start, "%B %d, %Y"), "March 05, 2024");

    RecordingTree tree;
    EXPECT_TRUE(tree.Add(1, DayText(start, "%B %d, %Y")));
    EXPECT_TRUE(tree.Add(2, DayText(At(2024, 3, 5, 8, 0, 0), "%B %d, %Y")));
    EXPECT_TRUE(tree.Add(3, DayText(At(2024, 3, 6, 8, 0, 0), "%B %d, %Y")));
    EXPECT_FALSE(tree.Add(3, "March 06, 2024"));
    ASSERT_EQ(tree.Days().size(), 2u);
    EXPECT_EQ(tree.Days()[0].recordings, (std::vector<uint64_t>{1, 2}));
    EXPECT_FALSE(tree.Remove(1));
    EXPECT_EQ(tree.Days().size(), 2u);
    EXPECT_TRUE(tree.Remove(2));
    ASSERT_EQ(tree.Days().size(), 1u);
    EXPECT_EQ(tree.Days()[0].text, "March 06, 2024");
    EXPECT_FALSE(tree.Remove(99));
}

// Catches a default name in the user's language, a last path kept with its
// file name, and a stored folder that no longer exists being used.
TEST(PlaybackSave, NamesFoldersAndEstimates) {
    // Under a user locale with other month names where the machine has one.
    for (const char* locale : {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"}) {
        if (setlocale(LC_TIME, locale) != nullptr) {
            break;
        }
    }
    EXPECT_EQ(DefaultExportName(At(2024, 3, 5, 14, 7, 9)), "05_Mar_2024_14_07_09");
    setlocale(LC_TIME, "C");
    EXPECT_EQ(LastPathOf("/home/op/Videos/05_Mar.kxa"), "/home/op/Videos");
    EXPECT_EQ(LastPathOf("plain.kxa"), "");
    const std::string existing = std::filesystem::temp_directory_path().string();
    EXPECT_EQ(InitialSaveFolder(existing, "/docs"), existing);
    EXPECT_EQ(InitialSaveFolder(existing + "/no-such-folder-here", "/docs"), "/docs");
    EXPECT_EQ(InitialSaveFolder("", "/docs"), "/docs");

    EXPECT_EQ(Mp4Estimate(60, kMp4DefaultBitRate, false), 3840000);
    EXPECT_EQ(*Mp4Estimate(60, kMp4DefaultBitRate, true) - *Mp4Estimate(60, kMp4DefaultBitRate, false), 480000);
    EXPECT_EQ(Mp4Estimate(60, 0, false), 60 * 184320 / 8);
    EXPECT_EQ(Mp4Estimate(60, 6, false), 60 * 1536000 / 8);
    EXPECT_FALSE(Mp4Estimate(60, 7, false).has_value());
    EXPECT_FALSE(Mp4Estimate(60, -1, false).has_value());
}

// Catches a zoom menu entry mapped to the wrong time-line zoom.
TEST(PlaybackZoom, MenuEntries) {
    for (const auto& [command, zoom] : {std::pair{2206, 12}, std::pair{2207, 3}, std::pair{2208, 1}}) {
        EXPECT_EQ(ZoomOfCommand(command), zoom);
        EXPECT_EQ(CommandOfZoom(zoom), command);
    }
    EXPECT_EQ(CommandOfZoom(5), 0);
}
