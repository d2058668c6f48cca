// The motion search engine on a recording with known motion rectangles.
#include "client/core/SystemTimeUtils.h"
#include "client/playback/SearchMotion.h"
#include "client/playback/tests/PlayerTestRig.h"
#include "client/playback/tests/RecExtractTestStore.h"

#include <gtest/gtest.h>

using namespace playertest;

namespace {

constexpr int kBlocks = 70;
const CRect kArea{150, 110, 170, 130};

plat::SYSTEMTIME BlockTime(int block) {
    return FromKey(Key(Time(10, 0, 0)) + int64_t{block} * kSpanSecond);
}

// One file of 70 blocks a second apart, a new 640 x 480 picture on channel 0
// in each; blocks 30-34 carry motion inside the area once scaled to the
// reference picture, block 50 motion outside it, block 60 repeats block 59's
// picture together with its motion.
CRecording* AddMotionRecording(extracttest::Store& store) {
    const auto [format, jpeg] = extracttest::Jpeg(640, 480);
    CRecFileBuilder b;
    b.Header().cameraCount = 1;
    b.Header().cameraNames[0] = "Yard";
    const CRecFileBuilder::Rect inside[] = {{0, 0, 8, 8}, {320, 240, 400, 300}};
    const CRecFileBuilder::Rect outside[] = {{0, 0, 100, 100}};
    uint64_t lastFrame = 0, lastMotion = 0;
    for (int i = 0; i < kBlocks; ++i) {
        tagRECTABLEENTRY540 e;
        e.time = BlockTime(i);
        if (i == 60) {
            e.frameOffset[0] = lastFrame;
            e.motionOffset[0] = lastMotion;
            e.flags[0] = kRecFlagPicture | kRecFlagKey | kRecFlagMotion | kRecFlagRepeated;
        } else {
            e.frameOffset[0] = lastFrame = b.AddFrame(0, format, jpeg);
            e.flags[0] = kRecFlagPicture | kRecFlagKey | (i == 0 ? kRecFlagFirstOfRun : 0);
            if ((i >= 30 && i < 35) || i == 50 || i == 59) {
                const std::span<const CRecFileBuilder::Rect> rects =
                    i == 50 ? std::span<const CRecFileBuilder::Rect>(outside) : std::span<const CRecFileBuilder::Rect>(inside);
                e.motionOffset[0] = lastMotion = b.AddMotion(0, rects);
                e.flags[0] |= kRecFlagMotion;
            }
        }
        b.AddBlock(e);
    }
    return store.AddFile("00000001.kxr", b.Finish());
}

struct Report {
    plat::UINT message;
    int64_t time;
    int block;
    bool motion;
};

// The search dialog: collects the reports on a loop of its own.
class SearchWindow : public plat::MessageTarget {
public:
    explicit SearchWindow(const plat::LoopHandle& loop) : plat::MessageTarget(loop) {}
    plat::LRESULT OnMessage(plat::UINT message, plat::WPARAM, plat::LPARAM lParam) override {
        std::unique_ptr<CSearchReport> report(reinterpret_cast<CSearchReport*>(lParam));
        std::lock_guard guard(lock);
        if (report) {
            got.push_back({message, Key(report->time), report->position.GetBlock(), report->motion});
        } else {
            got.push_back({message, 0, -1, false});
        }
        return 0;
    }
    std::vector<Report> Got() {
        std::lock_guard guard(lock);
        return got;
    }
    bool Done() {
        for (const Report& r : Got()) {
            if (r.message == WTM_SEARCHDONE) {
                return true;
            }
        }
        return false;
    }
    std::mutex lock;
    std::vector<Report> got;
};

class SearchMotionTest : public ::testing::Test {
protected:
    SearchMotionTest() {
        loop.Start();
        window = std::make_unique<SearchWindow>(loop.Handle());
        recording = AddMotionRecording(store);
    }
    ~SearchMotionTest() override {
        loop.Stop(5000);
        window.reset();
    }
    std::unique_ptr<CSearchMotion> MakeSearch() {
        CSearchMotion::Services s;
        s.manager = &store.manager;
        return std::make_unique<CSearchMotion>(s);
    }
    // Searches the whole recording; the reports in order.
    std::vector<Report> Search(CSearchMotion& search, int step, bool area = true) {
        window->got.clear();
        search.ClearSearchRects();
        if (area) {
            search.AddSearchRect(kArea);
        }
        search.SetAnalyseStep(step);
        search.StartSearch(0, BlockTime(0), BlockTime(kBlocks - 1), window->GetTargetId());
        EXPECT_TRUE(Eventually([&] { return window->Done(); }));
        EXPECT_TRUE(Eventually([&] { return search.GetState() == CSearchMotion::kStopped; }));
        return window->Got();
    }
    static std::vector<std::pair<int, bool>> Changes(const std::vector<Report>& reports) {
        std::vector<std::pair<int, bool>> out;
        for (const Report& r : reports) {
            if (r.message == WTM_MOTIONCHANGE) {
                out.emplace_back(r.block, r.motion);
            }
        }
        return out;
    }
    static std::vector<int64_t> Progress(const std::vector<Report>& reports) {
        std::vector<int64_t> out;
        for (const Report& r : reports) {
            if (r.message == WTM_SEARCHPROGRESS) {
                out.push_back((r.time - Key(BlockTime(0))) / kSpanSecond);
            }
        }
        return out;
    }

    extracttest::Store store;
    CRecording* recording = nullptr;
    plat::MessageThread loop;
    std::unique_ptr<SearchWindow> window;
};

} // namespace

// Catches rectangles compared unscaled, a wrong step, a repeated picture counted as motion, progress at
// the wrong blocks and a search that does not end at the newest block.
TEST_F(SearchMotionTest, StepsReportsAndScaling) {
    auto search = MakeSearch();
    ASSERT_EQ(search->LoadPreviewFrame(BlockTime(0)), 1);
    search->ReadPreview([](const BITMAPINFOHEADER& h, const std::vector<uint8_t>& pixels) {
        EXPECT_EQ(h.biWidth, 640);
        EXPECT_EQ(h.biHeight, 480);
        EXPECT_GE(pixels.size(), h.biSizeImage);
    });

    struct Case {
        int step;
        std::vector<std::pair<int, bool>> changes;
        std::vector<int64_t> progress; // seconds from the start
    };
    const Case cases[] = {
        // Every block: motion 30-34 and again at 59; 60 repeats its picture, so no motion there.
        {1, {{30, true}, {35, false}, {59, true}, {60, false}}, {21, 41, 61}},
        // Block 60 against block 57 or 58 is a new picture, and its copied motion counts.
        {3, {{30, true}, {36, false}, {60, true}, {63, false}}, {}},
        {22, {{30, true}, {36, false}, {60, true}, {62, false}}, {}}, // two seconds (two blocks) per step
    };
    for (const Case& c : cases) {
        const std::vector<Report> reports = Search(*search, c.step);
        EXPECT_EQ(Changes(reports), c.changes) << "step " << c.step;
        EXPECT_EQ(reports.back().message, WTM_SEARCHDONE) << "step " << c.step;
        if (c.step == 1) {
            EXPECT_EQ(Progress(reports), c.progress);
        }
    }
}

// Catches a report counter shared between searches of different dialogs.
TEST_F(SearchMotionTest, ReportCounterIsPerSearch) {
    auto first = MakeSearch();
    auto second = MakeSearch();
    // 69 analysed blocks leave the first search's counter at 9.
    EXPECT_EQ(Progress(Search(*first, 1)), (std::vector<int64_t>{21, 41, 61}));
    EXPECT_EQ(Progress(Search(*second, 1)), (std::vector<int64_t>{21, 41, 61}));
}

// Catches motion reported with no area marked, and motion compared against the default preview size.
TEST_F(SearchMotionTest, NoAreaAndDefaultPreview) {
    auto search = MakeSearch();
    const std::vector<Report> none = Search(*search, 1, false);
    EXPECT_TRUE(Changes(none).empty());
    EXPECT_FALSE(Progress(none).empty());

    // Without a loaded preview the reference is 320 x 240: (320, 240, ...) lies outside the area.
    auto unscaled = MakeSearch();
    EXPECT_EQ(Changes(Search(*unscaled, 1)), (std::vector<std::pair<int, bool>>{}));
}

// Catches a picture taken as repeated because the block analysed last, in another file, stored its
// picture at the same offset.
TEST_F(SearchMotionTest, EqualOffsetsInTwoFilesAreTwoPictures) {
    const auto [format, jpeg] = extracttest::Jpeg(640, 480);
    const CRecFileBuilder::Rect inside[] = {{320, 240, 400, 300}};
    // Three blocks from `first` on; all but the first repeat the first picture.
    auto file = [&](int first, bool motion, uint64_t& frame) {
        CRecFileBuilder b;
        b.Header().cameraCount = 1;
        frame = b.AddFrame(0, format, jpeg);
        const uint64_t rects = motion ? b.AddMotion(0, inside) : 0;
        for (int i = 0; i < 3; ++i) {
            tagRECTABLEENTRY540 e;
            e.time = BlockTime(first + i);
            e.frameOffset[0] = frame;
            e.flags[0] = kRecFlagPicture | kRecFlagKey | (i == 0 ? kRecFlagFirstOfRun : kRecFlagRepeated);
            if (motion) {
                e.motionOffset[0] = rects;
                e.flags[0] |= kRecFlagMotion;
            }
            b.AddBlock(e);
        }
        return b.Finish();
    };
    uint64_t stillFrame = 0, movingFrame = 0;
    store.AddFile("00000001.kxr", file(100, false, stillFrame));
    store.AddFile("00000001.kxr", file(103, true, movingFrame));
    ASSERT_EQ(stillFrame, movingFrame) << "the case needs the same offset in both files";

    auto search = MakeSearch();
    ASSERT_EQ(search->LoadPreviewFrame(BlockTime(0)), 1);
    search->AddSearchRect(kArea);
    search->SetAnalyseStep(1);
    search->StartSearch(0, BlockTime(100), BlockTime(105), window->GetTargetId());
    ASSERT_TRUE(Eventually([&] { return window->Done(); }));
    const std::vector<Report> reports = window->Got();
    // The second file's first block is a new picture with motion; its repeats are not.
    EXPECT_EQ(Changes(reports), (std::vector<std::pair<int, bool>>{{0, true}, {1, false}}));
    std::vector<int64_t> times;
    for (const Report& r : reports) {
        if (r.message == WTM_MOTIONCHANGE) {
            times.push_back((r.time - Key(BlockTime(0))) / kSpanSecond);
        }
    }
    EXPECT_EQ(times, (std::vector<int64_t>{103, 104}));
}

// Catches preview and time helpers that answer for unrecorded times or move the wrong way.
TEST_F(SearchMotionTest, PreviewAndTimes) {
    auto search = MakeSearch();
    EXPECT_EQ(search->LoadPreviewFrame(Time(3, 0, 0)), -1);
    search->SetChannel(1);
    EXPECT_EQ(search->LoadPreviewFrame(BlockTime(5)), 0) << "channel 1 has no picture";
    search->SetChannel(0);
    plat::SYSTEMTIME start{};
    EXPECT_EQ(search->LoadPreviewAtStart(start), 1);
    EXPECT_EQ(Key(start), Key(BlockTime(0)));
    EXPECT_EQ(Key(search->GetTimeOffset(BlockTime(10), 5)), Key(BlockTime(15)));
    EXPECT_EQ(Key(search->GetTimeOffset(BlockTime(10), -3)), Key(BlockTime(7)));
    EXPECT_EQ(Key(search->GetTimeOffset(Time(3, 0, 0), 5)), Key(Time(3, 0, 0)));
    EXPECT_EQ(Key(search->GetLastRecordedTime()), Key(BlockTime(kBlocks - 1)));
}

// Catches a search that starts in a gap between recordings reporting from the store's oldest
// recording, and one that starts after the last recording searching anything at all.
TEST_F(SearchMotionTest, StartInAGapSearchesFromTheNextRecording) {
    store.Add(SystemTimeAddMs(BlockTime(0), -3600 * 1000.0), {5}); // an hour before
    auto search = MakeSearch();
    ASSERT_EQ(search->LoadPreviewFrame(BlockTime(0)), 1); // the areas are scaled to it
    const struct {
        const char* name;
        plat::SYSTEMTIME start;
        bool reports;
    } cases[] = {
        {"in the gap", SystemTimeAddMs(BlockTime(0), -1800 * 1000.0), true},
        {"after the end", SystemTimeAddMs(BlockTime(kBlocks - 1), 1800 * 1000.0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window->got.clear();
        search->ClearSearchRects();
        search->AddSearchRect(kArea);
        search->SetAnalyseStep(1);
        search->StartSearch(0, c.start, BlockTime(kBlocks - 1), window->GetTargetId());
        ASSERT_TRUE(Eventually([&] { return window->Done(); }));
        ASSERT_TRUE(Eventually([&] { return search->GetState() == CSearchMotion::kStopped; }));
        bool motion = false;
        for (const Report& r : window->Got()) {
            if (r.message == WTM_SEARCHDONE) {
                continue;
            }
            EXPECT_GE(r.time, Key(BlockTime(0))) << "reported from the older recording";
            motion = motion || r.message == WTM_MOTIONCHANGE;
        }
        EXPECT_EQ(motion, c.reports);
    }
}
