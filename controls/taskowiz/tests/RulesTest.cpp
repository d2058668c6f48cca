/*
 * Checks the wizard's rules as plain function calls, with no window and no control created. Most
 * tests walk a table of cases and print the inputs of a row that fails. Dates are built by At as
 * OLE dates, day numbers with the time as a fraction, and the time-line tests go on from the
 * minute spans that such dates yield. The progress and dispatch tests drive one object through a
 * series of calls, so there the order of the steps matters. Every test builds its own objects and
 * leaves nothing behind for the next.
 */
#include "controls/taskowiz/TaskoWizIds.h"
#include "controls/taskowiz/rules/ArchiveRules.h"
#include "controls/taskowiz/rules/ControlMembers.h"
#include "controls/taskowiz/rules/DateSpans.h"
#include "controls/taskowiz/rules/SheetFlow.h"
#include "controls/taskowiz/rules/TimeLine.h"
#include "platform/time/OleDate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace taskowiz;
namespace com = plat::com;
using com::Variant;

namespace {

double At(int y, int mo, int d, int h, int mi, int s) {
    return plat::OleDate(y, mo, d, h, mi, s).Value();
}

// OLE dates count in days, so half a second is roughly 0.0000058.
constexpr double kHalfSecond = plat::kOleHalfSecond;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

} // namespace

// Catches a wizard type opening on the wrong page or with the wrong date-page headers.
TEST(SheetFlowRules, StartPageAndHeadersByType) {
    struct Case {
        int type;
        StartChoice expected;
    };
    // Types 1 and 3 open on the same page and differ in the headers alone. Types without a start
    // of their own, among them the state's initial -1, fall back to the have-archive page with
    // default headers.
    const Case cases[] = {
        {1, {kPageStartTime, DateHeaders::Play}},    {2, {kPageHaveArchive, DateHeaders::Span}},
        {3, {kPageStartTime, DateHeaders::Span}},    {6, {kPageWriter, DateHeaders::Defaults}},
        {0, {kPageHaveArchive, DateHeaders::Defaults}}, {4, {kPageHaveArchive, DateHeaders::Defaults}},
        {-1, {kPageHaveArchive, DateHeaders::Defaults}}, {42, {kPageHaveArchive, DateHeaders::Defaults}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StartFor(c.type), c.expected) << "type " << c.type;
    }
}

// Catches a date page offering Next or Finish for a time outside every span (or refusing one inside).
TEST(SheetFlowRules, DatePageButtonsByTypePageAndSpan) {
    struct Case {
        int type;
        bool start;
        bool inRecording;
        bool inArchive;
        std::optional<unsigned> expected;
    };
    // For type 1 an archive is as good as a recording, while for type 3 only a recording lets the
    // user go on. On the end page Back stays available even when the time is refused. An answer of
    // 0 is a button set with nothing in it; nullopt, for types 6 and 9, means that the rule gives
    // no set at all.
    const Case cases[] = {
        {1, true, true, false, kButtonFinish},
        {1, true, false, true, kButtonFinish},
        {1, true, false, false, kButtonDisabledFinish},
        {2, true, true, false, kButtonBack | kButtonNext},
        {2, false, false, true, kButtonBack},
        {3, true, true, false, kButtonNext},
        {3, true, false, true, 0u},
        {3, false, true, false, kButtonBack | kButtonNext},
        {3, false, false, false, kButtonBack},
        {6, true, true, true, std::nullopt},
        {9, false, true, false, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DatePageButtons(c.type, c.start, c.inRecording, c.inArchive), c.expected)
            << "type " << c.type << " start " << c.start << " rec " << c.inRecording << " arc " << c.inArchive;
    }
    // The flag turns Next into Finish for type 3; type 2 keeps Next even with the flag set.
    EXPECT_EQ(AnotherArchiveButtons(3, true), kButtonFinish);
    EXPECT_EQ(AnotherArchiveButtons(3, false), kButtonNext);
    EXPECT_EQ(AnotherArchiveButtons(2, true), kButtonNext);
}

// Catches span bounds that are exclusive, a tolerance that is not half a second, or invalid dates matching.
TEST(DateSpanRules, InclusiveBoundsWithHalfSecondTolerance) {
    const double start = At(2011, 3, 14, 9, 0, 0);
    const double end = At(2011, 3, 14, 10, 0, 0);
    const std::vector<double> spans{start, end};
    const double second = 2 * kHalfSecond;
    struct Case {
        double when;
        bool inside;
    };
    // The near misses stay clear of the exact limit: 0.9 of the tolerance is 0.45 seconds and
    // inside, 1.2 is 0.6 seconds and outside. A double of this size resolves about 0.6
    // microseconds, so a case exactly on the limit would depend on rounding. 1e12 is finite but
    // far beyond the last OLE date.
    const Case cases[] = {
        {start, true},
        {end, true},
        {end + 0.9 * kHalfSecond, true},
        {start - 0.9 * kHalfSecond, true},
        {end + 1.2 * kHalfSecond, false},
        {end + second, false},
        {start - second, false},
        {At(2011, 3, 14, 9, 30, 0), true},
        {kNaN, false},
        {kInf, false},
        {-kInf, false},
        {1e12, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InSpans(spans, c.when), c.inside) << c.when;
    }
    // A span with an invalid end, and a trailing odd date, match nothing.
    const std::vector<double> broken{start, kNaN, start};
    EXPECT_FALSE(InSpans(broken, At(2011, 3, 14, 9, 30, 0)));
    EXPECT_FALSE(PartsOf(kNaN).IsValid());
    // Every part of an invalid date is expected to be unusable as a calendar value, so comparing
    // it with a real day cannot match by accident.
    EXPECT_EQ(PartsOf(kInf).year, -1);
    EXPECT_EQ(PartsOf(1e12).hour, -1);
}

// Catches a span past midnight drawn on the wrong day or cut at 1440, and a wrong length rounding.
TEST(DateSpanRules, TimeLineSpansOfADay) {
    const double start = At(2011, 3, 14, 23, 30, 0);
    const double end = start + 90.0 / 1440.0;
    const std::vector<double> spans{start, end, At(2011, 3, 15, 8, 0, 0), At(2011, 3, 15, 8, 0, 59)};
    // A span belongs to the day it starts on. 23:30 is minute 1410, and the 90 minutes are added
    // to that, so the end is 1500 and not a minute of the next day.
    EXPECT_EQ(SpansOnDay(spans, 2011, 3, 14), (std::vector<MinuteSpan>{{1410, 1500}}));
    // The 15th shows only its own span, not the half hour left over from the 14th. Its 59 seconds
    // make no whole minute, so start and end are both 480.
    EXPECT_EQ(SpansOnDay(spans, 2011, 3, 15), (std::vector<MinuteSpan>{{480, 480}}));
    EXPECT_TRUE(SpansOnDay(spans, 2011, 3, 16).empty());
    // A few seconds under a whole minute count as that minute (half a second each way).
    const std::vector<double> almost{At(2011, 3, 14, 9, 0, 0), At(2011, 3, 14, 9, 10, 0) - 0.4 * kHalfSecond};
    // The end is 0.2 seconds short of 9:10; plain truncation would give 9 minutes and an end of
    // 549.
    EXPECT_EQ(SpansOnDay(almost, 2011, 3, 14), (std::vector<MinuteSpan>{{540, 550}}));
    // Absurd ends do not overflow.
    const std::vector<double> wild{At(2011, 3, 14, 1, 0, 0), 2958000.0, At(2011, 3, 14, 2, 0, 0), -650000.0};
    EXPECT_EQ(SpansOnDay(wild, 2011, 3, 14).size(), 2u);
}

// Catches rounding errors in the minute/pixel conversions and a marker at the right end giving 24:00.
TEST(TimeLineRules, ConversionsAndMarker) {
    struct Case {
        int width;
        int minute;
        int x;
    };
    const Case toX[] = {{480, 0, 0}, {480, 1440, 480}, {480, 1410, 470}, {480, 1500, 500}, {500, 1, 0}, {500, 2, 1}};
    for (const Case& c : toX) {
        EXPECT_EQ(MinuteToX(c.width, c.minute), c.x) << c.width << " " << c.minute;
    }
    EXPECT_EQ(XToMinute(480, 479), 1437);
    EXPECT_EQ(XToMinute(480, 1), 3);
    EXPECT_EQ(XToMinute(0, 50), 0);
    // The right end would be minute 1440, so the answer is the day's last second and the kept 17
    // is dropped. A marker beyond the end gives the same.
    EXPECT_EQ(TimeAtMarker(480, 480, 17), (TimeOfDay{23, 59, 59}));
    EXPECT_EQ(TimeAtMarker(900, 480, 17), (TimeOfDay{23, 59, 59}));
    // Left of the line counts as minute 0, but the second is still kept.
    EXPECT_EQ(TimeAtMarker(-5, 480, 17), (TimeOfDay{0, 0, 17}));
    // 190 pixels of three minutes each are minute 570, which is 9:30.
    EXPECT_EQ(TimeAtMarker(190, 480, 17), (TimeOfDay{9, 30, 17}));
    // A line without width must not lead to a division by zero; it answers midnight with the
    // second kept.
    EXPECT_EQ(TimeAtMarker(10, 0, 5), (TimeOfDay{0, 0, 5}));
    const std::vector<MinuteSpan> recordings{{540, 600}};
    EXPECT_TRUE(HitsSpan(540, recordings));
    EXPECT_TRUE(HitsSpan(600, recordings));
    EXPECT_FALSE(HitsSpan(601, recordings));
}

// Catches recordings painted under archives, thin spans vanishing, gaps between touching spans, and a
// selection drawn without its inset.
TEST(TimeLineRules, PaintOrderAndGeometry) {
    const std::vector<MinuteSpan> archives{{60, 120}, {1410, 1500}};
    const std::vector<MinuteSpan> recordings{{123, 123}};
    // The lower bound 600 lies after the current minute 540, so the selection has to be put in
    // order: it runs from x 180 to x 200.
    const std::vector<Band> bands = PaintBands(480, 24, archives, recordings, 600, 540);
    // Minute 123 falls on x 41 and has no length, so it is given one pixel. It is not joined to
    // the archive ending at 40, because the last band drawn before it ends at 500. That archive
    // also shows that bands are not clipped to the width of 480.
    const std::vector<Band> expected{
        {0, 0, 480, 24, Fill::Background}, {20, 0, 40, 24, Fill::Archive}, {470, 0, 500, 24, Fill::Archive},
        {41, 0, 42, 24, Fill::Recording},  {180, 2, 200, 22, Fill::Selection}};
    EXPECT_EQ(bands, expected);
    // A span starting one pixel after the last right edge is widened to touch it.
    const std::vector<MinuteSpan> touching{{60, 120}, {123, 150}};
    // With -1 as the lower bound there is no selection, which leaves the background and the two
    // archives.
    const std::vector<Band> joined = PaintBands(480, 24, touching, {}, -1, -1);
    ASSERT_EQ(joined.size(), 3u);
    // Minute 123 alone would start at x 41, one pixel after the first band's right edge at 40.
    EXPECT_EQ(joined[2].left, 40);
    EXPECT_EQ(joined[2].right, 50);
}

// Catches the end page shading the wrong side of the start day.
TEST(TimeLineRules, EndPageLowerBound) {
    const double start = At(2011, 3, 14, 9, 30, 0);
    EXPECT_EQ(EndPageLowerBound(start, 2011, 3, 14), 570);
    EXPECT_EQ(EndPageLowerBound(start, 2011, 3, 15), 0);
    // The first of January has a smaller month and day than the start, yet it is later, so the
    // year must be compared first. The last day of 2010 below is the same trap the other way
    // round.
    EXPECT_EQ(EndPageLowerBound(start, 2012, 1, 1), 0);
    EXPECT_EQ(EndPageLowerBound(start, 2011, 3, 13), 1440);
    EXPECT_EQ(EndPageLowerBound(start, 2010, 12, 31), 1440);
    EXPECT_EQ(EndPageLowerBound(kNaN, 2011, 3, 14), -1);
}

// Catches a month with both kinds not red, other years colouring, and invalid dates lighting a month.
TEST(TimeLineRules, MonthColoursAndMissingDays) {
    // March has a recording and an archive, so red must win there. May belongs to 2012 and has to
    // stay black for 2011.
    const std::vector<double> recordings{At(2011, 3, 14, 9, 0, 0), At(2011, 3, 14, 10, 0, 0), kNaN,
                                         At(2012, 5, 1, 0, 0, 0)};
    const std::vector<double> archives{At(2011, 3, 2, 9, 0, 0), At(2011, 7, 1, 0, 0, 0), kInf};
    const std::array<MonthColour, 12> colours = MonthColours(2011, recordings, archives);
    for (int m = 0; m < 12; ++m) {
        // The index starts at 0, so 2 is March and 6 is July, which has an archive only.
        const MonthColour expected = m == 2 ? MonthColour::Red : m == 6 ? MonthColour::Blue : MonthColour::Black;
        EXPECT_EQ(colours[static_cast<size_t>(m)], expected) << "month " << m + 1;
    }
    EXPECT_EQ(ClampDay(2011, 4, 31), 30);
    // 2012 is a leap year, so February ends on the 29th; in 2011 it ends on the 28th.
    EXPECT_EQ(ClampDay(2012, 2, 31), 29);
    EXPECT_EQ(ClampDay(2011, 2, 29), 28);
    EXPECT_EQ(ClampDay(2011, 1, 31), 31);
}

// Catches a wrong extension swap (a dot in a folder, a name without extension) and a wrong folder choice.
TEST(ArchiveRules, FileNamesAndFolders) {
    const double start = At(2011, 3, 14, 9, 30, 0);
    // The name is built from the start time alone, and the kind decides only the extension.
    EXPECT_EQ(ProposedFileName("/a/arch", start, ArchiveKind::Archive), "/a/arch/14_Mar_2011_09_30_00.kxa");
    EXPECT_EQ(ProposedFileName("/a/arch", start, ArchiveKind::Mp4), "/a/arch/14_Mar_2011_09_30_00.mp4");
    struct Case {
        const char* path;
        ArchiveKind kind;
        const char* expected;
    };
    // Only what follows the last dot of the file name is replaced, so "x.tar.gz" becomes
    // "x.tar.mp4". The dot in "/a.b/x" belongs to the folder, so there the extension is added. An
    // empty path yields the extension by itself.
    const Case cases[] = {
        {"/a/x.kxa", ArchiveKind::Mp4, "/a/x.mp4"},
        {"/a/x.mp4", ArchiveKind::Archive, "/a/x.kxa"},
        {"/a/x", ArchiveKind::Archive, "/a/x.kxa"},
        {"/a.b/x", ArchiveKind::Mp4, "/a.b/x.mp4"},
        {"/a/x.tar.gz", ArchiveKind::Mp4, "/a/x.tar.mp4"},
        {"", ArchiveKind::Archive, ".kxa"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WithKindExtension(c.path, c.kind), c.expected) << c.path;
    }
    EXPECT_EQ(MovedFileName("/v/avi", "/a/arch/14_Mar_2011_09_30_00.kxa", ArchiveKind::Mp4),
              "/v/avi/14_Mar_2011_09_30_00.mp4");
    // A typed name without a folder is placed in the given one and gets the extension of the kind.
    EXPECT_EQ(MovedFileName("/a/arch", "typed", ArchiveKind::Archive), "/a/arch/typed.kxa");
    // The check for a folder is passed in as a function, so the choice is tested without touching
    // the disk.
    const auto exists = [](const std::string& f) { return f == "/there"; };
    EXPECT_EQ(ChooseFolder("/there", "/docs", exists), "/there");
    EXPECT_EQ(ChooseFolder("/gone", "/docs", exists), "/docs");
    EXPECT_EQ(ChooseFolder("", "/docs", exists), "/docs");
    EXPECT_EQ(FolderOf("/a/b/c.kxa"), "/a/b");
}

// Catches MP4 keeping several cameras, a camera without access being checked, and the 64-camera mask
// folding cameras 32..63 onto 0..31.
TEST(ArchiveRules, CameraChoiceAndRequests) {
    std::vector<CameraRow> rows(64, CameraRow{true, false});
    rows[2].access = false;
    rows[2].checked = true; // never counts
    rows[5].checked = rows[37].checked = rows[40].checked = true;
    // Row 2 comes first but has no access, so camera 5 counts as the first checked one and stays.
    KeepFirstChecked(rows);
    EXPECT_TRUE(rows[5].checked);
    EXPECT_FALSE(rows[37].checked);
    EXPECT_FALSE(rows[40].checked);
    rows[37].checked = true;
    // Here the row just chosen wins, not the lowest one: 37 stays and 5 is cleared.
    CheckOnly(rows, 37);
    EXPECT_FALSE(rows[5].checked);
    EXPECT_TRUE(rows[37].checked);

    std::vector<CameraRow> kx(64, CameraRow{true, false});
    kx[5].checked = kx[37].checked = true;
    const double early = At(2011, 3, 14, 9, 10, 0);
    const double late = At(2011, 3, 14, 9, 30, 0);
    ArchiveOptions options;
    options.sound = true;
    options.split = true;
    // The two times are passed in reverse; the request must put the earlier one first.
    const ArchiveRequest archive = BuildRequest("/a/x.kxa", late, early, kx, options);
    EXPECT_EQ(archive.event, EVENT_CREATEKXARCHIVE);
    // Camera 5 is bit 5, or 0x20, and camera 37 is bit 37, or 0x2000000000. With a 32-bit shift 37
    // could land on bit 5 as well, and the mask would look like camera 5 alone.
    EXPECT_EQ(archive.cameras, 0x0000002000000020u);
    EXPECT_EQ(archive.lastCamera, 37);
    EXPECT_EQ(archive.start, early);
    EXPECT_EQ(archive.end, late);
    EXPECT_EQ(archive.sound, 1);
    EXPECT_EQ(archive.split, 4);

    std::vector<CameraRow> one(64, CameraRow{true, false});
    one[5].checked = true;
    options.kind = ArchiveKind::Mp4;
    const ArchiveRequest mp4 = BuildRequest("/v/x.mp4", early, late, one, options);
    EXPECT_EQ(mp4.event, EVENT_CREATEAVI);
    EXPECT_EQ(mp4.lastCamera, 5);
    // For MP4 the sound field follows the chosen camera, not a plain 1 as above. Sound switched
    // off is -1, since 0 is a camera index too.
    EXPECT_EQ(mp4.sound, 5);
    EXPECT_EQ(mp4.resolution, 0);
    EXPECT_EQ(mp4.compressor, 0x67706A6Du);
    EXPECT_EQ(mp4.bitRate, 2);
    options.sound = false;
    EXPECT_EQ(BuildRequest("/v/x.mp4", early, late, one, options).sound, -1);
}

// Catches an archive added to the media list twice when 100 % arrives twice, or two archives merged.
TEST(ArchiveRules, ProgressCompletesOnceAndListsEachArchive) {
    WizardState state;
    ArchiveProgress progress;
    state.targetFile = "/a/one.kxa";
    EXPECT_FALSE(progress.Report(40, state));
    EXPECT_FALSE(progress.completed);
    EXPECT_TRUE(state.mediaList.empty());
    // Only the report that completes the archive answers true, so a caller can act on it once; the
    // repeated 100 answers false and adds nothing.
    EXPECT_TRUE(progress.Report(100, state));
    EXPECT_FALSE(progress.Report(100, state));
    EXPECT_EQ(state.mediaList, (std::vector<std::string>{"/a/one.kxa"}));
    // Without the restart the second archive would still count as completed and never reach the
    // list. Its path must be set before the report, because completion lists whatever targetFile
    // holds at that moment.
    progress.Restart();
    state.targetFile = "/a/two.kxa";
    progress.Report(100, state);
    // A value above 100 is held at 100 and does not list the file again.
    progress.Report(250, state);
    EXPECT_EQ(progress.percent, 100);
    EXPECT_EQ(state.mediaList, (std::vector<std::string>{"/a/one.kxa", "/a/two.kxa"}));
}

// Catches members that take the wrong argument types, a GetParam that answers something, camera ids
// outside 0..63 changing an entry, and progress reports escaping without a wizard.
TEST(ControlMemberRules, DispatchTable) {
    ControlMembers members;
    int progressCalls = 0;
    members.hooks.progress = [&](int16_t) { ++progressCalls; };
    for (int i = 0; i < kMaxCameras; ++i) {
        EXPECT_EQ(members.state.cameras[static_cast<size_t>(i)].name, "Camera" + std::to_string(i));
        EXPECT_TRUE(members.state.cameras[static_cast<size_t>(i)].access);
    }
    struct Call {
        com::DISPID id;
        uint16_t flags;
        std::vector<Variant> args;
        HRESULT expected;
    };
    // The calls run in this order on one object, and the checks after the loop read what they left
    // behind together. A camera id of 64 or -1 is answered with S_OK although nothing is stored,
    // so a host sees no error for it.
    const Call calls[] = {
        {DISPID_NUMCAMERAS, com::DISPATCH_PROPERTYPUT, {Variant::I4(16)}, com::S_OK},
        {DISPID_NUMCAMERAS, com::DISPATCH_PROPERTYPUT, {Variant::I4(70000)}, com::DISP_E_OVERFLOW},
        {DISPID_USERNAME, com::DISPATCH_PROPERTYPUT, {Variant::I4(3)}, com::DISP_E_TYPEMISMATCH},
        {DISPID_SETCAMERAINFO, com::DISPATCH_METHOD, {Variant::I2(3), Variant::Text("Tür 3"), Variant::I4(0)}, com::S_OK},
        {DISPID_SETCAMERAINFO, com::DISPATCH_METHOD, {Variant::I2(64), Variant::Text("x"), Variant::I4(1)}, com::S_OK},
        {DISPID_SETCAMERAINFO, com::DISPATCH_METHOD, {Variant::I2(-1), Variant::Text("x"), Variant::I4(1)}, com::S_OK},
        {DISPID_SETCAMERAINFO, com::DISPATCH_METHOD, {Variant::I2(1)}, com::DISP_E_BADPARAMCOUNT},
        {DISPID_ADDRECORDING, com::DISPATCH_METHOD, {DateValue(kNaN)}, com::S_OK},
        {DISPID_ADDRECORDING, com::DISPATCH_METHOD, {Variant::Text("soon")}, com::DISP_E_TYPEMISMATCH},
        {DISPID_ADDARCHIVE, com::DISPATCH_METHOD, {Variant::R8(40616.5)}, com::S_OK},
        {DISPID_UPDATEPROGRESS, com::DISPATCH_METHOD, {Variant::I2(50)}, com::S_OK},
        {DISPID_ADDRECORDINGINFO, com::DISPATCH_METHOD, {Variant::Text("/r/a.kxr"), DateValue(1.0), DateValue(2.0)},
         com::S_OK},
        {99, com::DISPATCH_METHOD, {}, com::DISP_E_MEMBERNOTFOUND},
    };
    for (const Call& c : calls) {
        Variant result;
        EXPECT_EQ(members.Invoke(c.id, c.flags, c.args, &result), c.expected) << "member " << c.id;
    }
    // The integer 16 was taken although it came as VT_I4; 70000 does not fit 16 bits and must not
    // have changed the count.
    EXPECT_EQ(members.state.cameraCount, 16);
    EXPECT_EQ(members.state.cameras[3].name, "Tür 3");
    EXPECT_FALSE(members.state.cameras[3].access);
    // Ids 64 and -1 must not have been bent to the nearest entry, 63 or 0.
    EXPECT_EQ(members.state.cameras[63].name, "Camera63");
    EXPECT_EQ(members.state.cameras[0].name, "Camera0");
    // The NaN is stored, because dropping it would shift every later start and end out of its
    // pair. The text "soon" is not.
    EXPECT_EQ(members.state.recordings.size(), 1u);
    // A plain VT_R8 is accepted as a date; 40616.5 is noon on 14 March 2011.
    EXPECT_EQ(members.state.archives, (std::vector<double>{40616.5}));
    EXPECT_EQ(members.state.recordingFiles.size(), 1u);
    EXPECT_EQ(progressCalls, 1);
    for (const Variant& which : {Variant::I4(0), Variant::I4(-7), Variant::I4(123456)}) {
        // The 9 is there to be overwritten: an untouched result would still be VT_I4.
        Variant value = Variant::I4(9);
        EXPECT_EQ(members.Invoke(DISPID_GETPARAM, com::DISPATCH_METHOD, std::span(&which, 1), &value), com::S_OK);
        EXPECT_EQ(value.vt, com::VT_EMPTY);
    }
    // A caller that wants no result may pass null.
    EXPECT_EQ(members.Invoke(DISPID_REMOVERECORDINGS, com::DISPATCH_METHOD, {}, nullptr), com::S_OK);
    EXPECT_TRUE(members.state.recordings.empty());
    EXPECT_TRUE(members.state.archives.empty());
    EXPECT_TRUE(members.state.recordingFiles.empty());
    // Without a wizard hook, ShowWizard answers FALSE and changes nothing.
    Variant shown;
    const Variant type = Variant::I4(3);
    EXPECT_EQ(members.Invoke(DISPID_SHOWWIZARD, com::DISPATCH_METHOD, std::span(&type, 1), &shown), com::S_OK);
    // The type is checked as well, since an empty result could also read as 0.
    EXPECT_EQ(shown.vt, com::VT_BOOL);
    EXPECT_EQ(shown.AsI2Bits(), 0);
}
