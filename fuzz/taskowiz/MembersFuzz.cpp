// Arbitrary dispatch calls to the task wizard control's members (ids 1 to 14
// but ShowWizard, any VARIANT, odd dates, long texts), then a time-line
// rebuild and the archive settings page's Next on what they left.

#include "controls/taskowiz/TaskoWizIds.h"
#include "controls/taskowiz/rules/ArchiveRules.h"
#include "controls/taskowiz/rules/ControlMembers.h"
#include "controls/taskowiz/rules/DateSpans.h"
#include "controls/taskowiz/rules/SheetFlow.h"
#include "controls/taskowiz/rules/TimeLine.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

namespace com = plat::com;
using com::Variant;

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_pos >= m_size; }
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint64_t Bits(size_t count) {
        uint64_t value = 0;
        for (size_t i = 0; i < count; ++i) {
            value |= static_cast<uint64_t>(Byte()) << (8 * i);
        }
        return value;
    }
    double Real() {
        const uint64_t bits = Bits(8);
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    std::string Text() {
        size_t length = Byte();
        if (length == 0xFF) {
            length = static_cast<size_t>(Bits(2)); // long texts
        }
        std::string text;
        while (text.size() < length && !Empty()) {
            text.push_back(static_cast<char>(Byte()));
        }
        return text;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

Variant AnyVariant(Reader& in) {
    switch (in.Byte() % 12) {
    case 0:
        return Variant();
    case 1:
        return Variant::I2(static_cast<int16_t>(in.Bits(2)));
    case 2:
        return Variant::I4(static_cast<int32_t>(in.Bits(4)));
    case 3:
        return Variant::Fixed(com::VT_R8, in.Bits(8));
    case 4:
        return Variant::Fixed(com::VT_DATE, in.Bits(8));
    case 5:
        return Variant::Text(in.Text());
    case 6:
        return Variant::Bool(in.Byte() & 1);
    case 7:
        return Variant::Fixed(com::VT_I8, in.Bits(8));
    case 8:
        return Variant::Fixed(com::VT_R4, in.Bits(4));
    case 9:
        return Variant::Fixed(com::VT_NULL, 0);
    case 10:
        return Variant::UI1(in.Byte());
    default:
        // A date near the recordings' days, so that spans and days meet.
        return Variant::Fixed(com::VT_DATE, std::bit_cast<uint64_t>(40616.0 + static_cast<int8_t>(in.Byte()) / 16.0));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in(data, size);
    taskowiz::ControlMembers members;
    int16_t lastPercent = 0;
    std::string lastText;
    members.hooks.progress = [&](int16_t percent) { lastPercent = percent; };
    members.hooks.timeLeft = [&](const std::string& text) { lastText = text; };

    for (int call = 0; call < 64 && !in.Empty(); ++call) {
        com::DISPID id = in.Byte() % 14 + 1;
        if (id == taskowiz::DISPID_SHOWWIZARD) {
            id = taskowiz::DISPID_GETPARAM;
        }
        static constexpr uint16_t kFlags[] = {com::DISPATCH_METHOD, com::DISPATCH_PROPERTYGET,
                                              com::DISPATCH_PROPERTYPUT,
                                              com::DISPATCH_METHOD | com::DISPATCH_PROPERTYGET};
        const uint16_t flags = kFlags[in.Byte() % 4];
        std::vector<Variant> args(in.Byte() % 5);
        for (Variant& arg : args) {
            arg = AnyVariant(in);
        }
        Variant result;
        members.Invoke(id, flags, args, in.Byte() & 1 ? &result : nullptr);
    }

    taskowiz::WizardState& state = members.state;
    // The date page: the day of some recording (or of an odd date) and its line.
    const double pick = state.recordings.empty() ? in.Real() : state.recordings[in.Byte() % state.recordings.size()];
    const taskowiz::DateParts day = taskowiz::PartsOf(pick);
    const auto recordings = taskowiz::SpansOnDay(state.recordings, day.year, day.month, day.day);
    const auto archives = taskowiz::SpansOnDay(state.archives, day.year, day.month, day.day);
    const int width = static_cast<int>(in.Bits(2)) - 100;
    const int lower = taskowiz::EndPageLowerBound(state.selectedStart, day.year, day.month, day.day);
    taskowiz::PaintBands(width, 24, archives, recordings, lower, static_cast<int16_t>(in.Bits(2)));
    taskowiz::MonthColours(day.year, state.recordings, state.archives);
    const taskowiz::TimeOfDay at = taskowiz::TimeAtMarker(static_cast<int16_t>(in.Bits(2)), width, in.Byte());
    const double chosen = taskowiz::DateOf(day.year, day.month, taskowiz::ClampDay(day.year, day.month, day.day),
                                           at.hour, at.minute, at.second);
    const bool inRecording = taskowiz::InSpans(state.recordings, chosen);
    taskowiz::DatePageButtons(state.wizardType, true, inRecording, taskowiz::InSpans(state.archives, chosen));
    taskowiz::HitsSpan(taskowiz::XToMinute(width, static_cast<int16_t>(in.Bits(2))), recordings);

    // The settings page's Next.
    state.selectedStart = chosen;
    state.selectedEnd = in.Real();
    std::vector<taskowiz::CameraRow> rows = taskowiz::InitialRows(state);
    taskowiz::ArchiveOptions options;
    options.kind = in.Byte() & 1 ? taskowiz::ArchiveKind::Mp4 : taskowiz::ArchiveKind::Archive;
    options.sound = in.Byte() & 1;
    options.split = in.Byte() & 1;
    if (options.kind == taskowiz::ArchiveKind::Mp4) {
        taskowiz::KeepFirstChecked(rows);
        if (!rows.empty()) {
            taskowiz::CheckOnly(rows, in.Byte() % rows.size());
        }
    }
    const std::string folder = state.appPath;
    const std::string file = taskowiz::MovedFileName(
        folder, taskowiz::ProposedFileName(state.registryKey, state.selectedStart, options.kind), options.kind);
    const taskowiz::ArchiveRequest request =
        taskowiz::BuildRequest(file, state.selectedStart, state.selectedEnd, rows, options);
    state.targetFile = request.file;
    taskowiz::ArchiveProgress progress;
    progress.Report(lastPercent, state);
    progress.Report(100, state);
    return 0;
}
