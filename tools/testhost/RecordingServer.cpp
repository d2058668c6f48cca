/*
 * Answers a client's playback and archive commands on a TestHost. Handlers registered in the
 * constructor change the playback state: clock, mode, speed and shown cameras. The Stream thread
 * reads that state each period, moves the clock and sends a frame per shown camera. For an
 * archive, OnGenerate reports progress and the size, then OnBlock serves the bytes by offset, with
 * a fault when SetFault chose one. m_lock guards the clock, the shown cameras, the fault and the
 * archive request, which handlers, Stream and callers share.
 */
#include "tools/testhost/RecordingServer.h"

#include "tools/testhost/ItemWriter.h"
#include "tools/testhost/JpegFrames.h"

#include <chrono>
#include <ctime>

namespace testhost {

namespace {

constexpr uint8_t kStart = 36, kStop = 37, kFrame = 39, kCamera = 40, kTitles = 41, kMode = 42, kGoTime = 43,
                  kBadTime = 44, kGenerate = 45, kProgress = 46, kTimeLeft = 47, kFinished = 49, kTestSpeed = 50,
                  kSpeedReply = 51, kGetBlock = 52, kBlock = 53, kViewCameras = 86;
constexpr int64_t kDayMs = 24LL * 3600 * 1000;

// Days since 1970-01-01 of a civil date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March so that a leap day falls last, in eras of 400 years or 146097
    // days. For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 -
    // 719468 gives 0.
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The 16 bytes of a time record: eight little-endian 16-bit fields.
std::array<uint8_t, 16> TimeRecord(int64_t epochMs) {
    const int64_t days = epochMs / kDayMs;
    const int64_t msOfDay = epochMs % kDayMs;
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // The steps of DaysFromCivil in reverse. mp counts months from March as 0, so 10 and 11 are
    // January and February and belong to the following year.
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = static_cast<int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
    const uint16_t fields[8] = {static_cast<uint16_t>(year),
                                static_cast<uint16_t>(month),
                                static_cast<uint16_t>((days + 4) % 7),
                                static_cast<uint16_t>(day),
                                static_cast<uint16_t>(msOfDay / 3600000),
                                static_cast<uint16_t>(msOfDay / 60000 % 60),
                                static_cast<uint16_t>(msOfDay / 1000 % 60),
                                static_cast<uint16_t>(msOfDay % 1000)};
    std::array<uint8_t, 16> out{};
    for (size_t i = 0; i < 8; ++i) {
        out[2 * i] = static_cast<uint8_t>(fields[i] & 0xFF);
        out[2 * i + 1] = static_cast<uint8_t>(fields[i] >> 8);
    }
    return out;
}

// Milliseconds since 1970 of a time record; -1 when its fields make no date.
int64_t RecordMs(std::span<const uint8_t> bytes) {
    if (bytes.size() < 16) {
        return -1;
    }
    uint16_t f[8];
    for (size_t i = 0; i < 8; ++i) {
        f[i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    if (f[1] < 1 || f[1] > 12 || f[3] < 1 || f[3] > 31 || f[4] > 23 || f[5] > 59 || f[6] > 59) {
        return -1;
    }
    return DaysFromCivil(f[0], f[1], f[3]) * kDayMs + ((f[4] * 60 + f[5]) * 60 + f[6]) * 1000LL;
}

} // namespace

RecordingServer::RecordingServer(TestHost& host, Options options)
    : m_host(host), m_options(std::move(options)), m_archive(m_options.archive) {
    if (m_archive.empty()) {
        m_archive.resize(m_options.archiveSize);
        for (size_t i = 0; i < m_archive.size(); ++i) {
            // The i / 251 term breaks the 256-byte repeat of i * 131: byte 256 is 1 where byte 0
            // is 0, so data shifted by 256 bytes differs.
            m_archive[i] = static_cast<uint8_t>((i * 131 + i / 251) & 0xFF);
        }
    }
    m_archiveError = m_options.archiveError;
    for (int c = 0; c < m_options.recordedCameras; ++c) {
        // Each picture is made once and sent again and again. The remainders and casts keep the
        // values in a byte: camera 5 gets 44, 130 and 50.
        m_pictures.push_back(MakeJpegFrame(m_options.width, m_options.height, static_cast<uint8_t>(60 * c % 256),
                                           static_cast<uint8_t>(90 + 40 * c % 160), static_cast<uint8_t>(200 - 30 * c)));
    }
    for (int c = 0; c < m_options.cameras && c < 64; ++c) {
        m_shown[static_cast<size_t>(c)] = true;
    }
    host.OnCommand(kStart, [this](TestHost& h, const HostFrame&) { OnStart(h); });
    host.OnCommand(kStop, [this](TestHost&, const HostFrame&) { m_playing = false; });
    host.OnCommand(kMode, [this](TestHost& h, const HostFrame& f) { OnMode(h, f); });
    host.OnCommand(kGoTime, [this](TestHost& h, const HostFrame& f) { OnGoTime(h, f); });
    host.OnCommand(kCamera, [this](TestHost&, const HostFrame& f) {
        const std::vector<ReceivedItem> items = ParseItems(f.body);
        // Selects one camera alone. Without item 7 the selection stays; a number of 64 or more,
        // which a negative one becomes as unsigned, leaves none shown.
        if (const ReceivedItem* camera = FindItem(items, 7)) {
            const uint32_t c = ItemU32(*camera);
            std::lock_guard lock(m_lock);
            m_shown.fill(false);
            if (c < 64) {
                m_shown[c] = true;
            }
        }
    });
    host.OnCommand(kViewCameras, [this](TestHost&, const HostFrame& f) {
        const std::vector<ReceivedItem> items = ParseItems(f.body);
        std::lock_guard lock(m_lock);
        for (uint32_t c = 0; c < 64; ++c) {
            // Replaces the whole selection: camera c is item 151 + c, so camera 3 is 154, and a
            // missing item hides its camera.
            const ReceivedItem* item = FindItem(items, 151 + c);
            m_shown[c] = item != nullptr && !item->value.empty() && item->value[0] != 0;
        }
    });
    host.OnCommand(kGenerate, [this](TestHost& h, const HostFrame& f) { OnGenerate(h, f); });
    host.OnCommand(kTestSpeed, [this](TestHost& h, const HostFrame& f) {
        const std::vector<ReceivedItem> items = ParseItems(f.body);
        const ReceivedItem* stage = FindItem(items, 304);
        h.SendItems(kSpeedReply, ItemWriter()
                                     .Int(304, stage != nullptr ? static_cast<int32_t>(ItemU32(*stage)) : 0)
                                     .Dword(306, m_options.speedTestBytes));
    });
    host.OnCommand(kGetBlock, [this](TestHost& h, const HostFrame& f) { OnBlock(h, f); });
    m_thread = std::thread([this] { Stream(); });
}

RecordingServer::~RecordingServer() {
    m_stop = true;
    // The handlers capture this, so every code registered in the constructor has to be listed
    // here, or the host would keep a callback into a destroyed object.
    for (uint8_t code : {kStart, kStop, kMode, kGoTime, kCamera, kViewCameras, kGenerate, kTestSpeed, kGetBlock}) {
        m_host.OnCommand(code, {});
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void RecordingServer::SetFault(Fault fault) {
    std::lock_guard lock(m_lock);
    m_fault = fault;
}

void RecordingServer::SetArchiveError(int code) {
    std::lock_guard lock(m_lock);
    m_archiveError = code;
}

std::vector<uint32_t> RecordingServer::RequestedOffsets() const {
    std::lock_guard lock(m_lock);
    return m_offsets;
}

RecordingServer::ArchiveRequest RecordingServer::LastArchiveRequest() const {
    std::lock_guard lock(m_lock);
    return m_request;
}

std::array<uint8_t, 16> RecordingServer::ClockBytes() const {
    const auto& s = m_options.recordingStart;
    const int64_t startMs = DaysFromCivil(s[0], s[1], s[2]) * kDayMs + ((s[3] * 60 + s[4]) * 60 + s[5]) * 1000LL;
    std::lock_guard lock(m_lock);
    return TimeRecord(startMs + m_clock);
}

bool RecordingServer::SendTitle(int32_t camera, const std::string& title) {
    return m_host.SendItems(kTitles, ItemWriter().Int(7, camera).Text(8, title));
}

bool RecordingServer::SendFrame(int32_t camera, bool picture) {
    // ClockBytes takes m_lock itself, as does the block below, so callers must not hold it.
    const std::array<uint8_t, 16> time = ClockBytes();
    ItemWriter items;
    items.Byte(290, picture ? 1 : 0).SixteenBytes(289, time).Int(7, camera).Byte(285, 1);
    if (picture && camera >= 0 && camera < static_cast<int32_t>(m_pictures.size())) {
        const std::vector<uint8_t>& jpeg = m_pictures[static_cast<size_t>(camera)];
        bool newFormat = false;
        {
            std::lock_guard lock(m_lock);
            // Read and cleared under one lock, so a single picture after each OnStart carries 287
            // = 1, whichever camera comes first.
            newFormat = m_newFormat;
            m_newFormat = false;
        }
        items.Byte(287, newFormat ? 1 : 0)
            .Binary(288, PictureHeader(m_options.width, m_options.height, static_cast<uint32_t>(jpeg.size())))
            .Binary(286, jpeg);
    }
    const bool sent = m_host.SendItems(kFrame, items);
    if (sent) {
        ++m_framesSent;
    }
    return sent;
}

void RecordingServer::OnStart(TestHost& host) {
    {
        std::lock_guard lock(m_lock);
        m_clock = 0;
        m_newFormat = true;
    }
    for (int c = 0; c < m_options.cameras; ++c) {
        SendTitle(c, "Host camera " + std::to_string(c + 1));
    }
    // Titles, clock, mode and speed are all set before m_playing, so when playback was stopped the
    // first frame follows the titles and does not see old values.
    m_mode = 1;
    m_speed = 1;
    m_playing = true;
    host.SendItems(kMode, ItemWriter().Int(291, 1));
}

void RecordingServer::OnMode(TestHost& host, const HostFrame& frame) {
    const std::vector<ReceivedItem> items = ParseItems(frame.body);
    const ReceivedItem* mode = FindItem(items, 291);
    const ReceivedItem* speed = FindItem(items, 360);
    if (mode == nullptr) {
        return;
    }
    m_mode = static_cast<int>(ItemU32(*mode));
    // A mode change without item 360 goes back to speed 1 rather than keeping the last one. Mode 0
    // makes Stream hold the clock and send nothing; 3 runs the clock backwards.
    m_speed = speed != nullptr ? static_cast<int>(ItemU32(*speed)) : 1;
    host.SendItems(kMode, ItemWriter().Int(291, m_mode.load()));
}

void RecordingServer::OnGoTime(TestHost& host, const HostFrame& frame) {
    const std::vector<ReceivedItem> items = ParseItems(frame.body);
    const ReceivedItem* time = FindItem(items, 292);
    const auto& s = m_options.recordingStart;
    const int64_t startMs = DaysFromCivil(s[0], s[1], s[2]) * kDayMs + ((s[3] * 60 + s[4]) * 60 + s[5]) * 1000LL;
    const int64_t asked = time != nullptr ? RecordMs(time->value) : -1;
    if (asked >= startMs && asked < startMs + kDayMs) {
        std::lock_guard lock(m_lock);
        m_clock = asked - startMs;
        return;
    }
    // A later time is answered with the last whole second, an earlier, missing or unreadable one
    // with the start. For a start at 10:00:00, asking for noon the next day gives 09:59:59 of that
    // day.
    const int64_t nearest = asked >= startMs + kDayMs ? startMs + kDayMs - 1000 : startMs;
    const std::array<uint8_t, 16> record = TimeRecord(nearest);
    host.SendItems(kBadTime, ItemWriter().SixteenBytes(292, record));
}

void RecordingServer::OnGenerate(TestHost& host, const HostFrame& frame) {
    const std::vector<ReceivedItem> items = ParseItems(frame.body);
    int error = 0;
    {
        std::lock_guard lock(m_lock);
        // Starts from an empty request so that items left out of this one do not show values of
        // the one before.
        m_request = ArchiveRequest{};
        m_request.seen = true;
        if (const ReceivedItem* i = FindItem(items, 294)) {
            m_request.start = i->value;
        }
        if (const ReceivedItem* i = FindItem(items, 295)) {
            m_request.end = i->value;
        }
        if (const ReceivedItem* i = FindItem(items, 296)) {
            m_request.cameras = i->value;
        }
        if (const ReceivedItem* i = FindItem(items, 297)) {
            m_request.sound = i->value.empty() ? 0 : i->value[0];
        }
        if (const ReceivedItem* i = FindItem(items, 310)) {
            m_request.codec = ItemU32(*i);
        }
        error = m_archiveError;
        m_offsets.clear();
    }
    // The progress replies go out even when an error follows; item 301 of the last reply tells the
    // outcome, and the size comes with success only.
    host.SendItems(kProgress, ItemWriter().Int(298, 50));
    host.SendItems(kTimeLeft, ItemWriter().Text(299, "1 sec"));
    host.SendItems(kProgress, ItemWriter().Int(298, 100));
    if (error != 0) {
        host.SendItems(kFinished, ItemWriter().Int(301, error));
    } else {
        host.SendItems(kFinished, ItemWriter().Int(301, 0).Dword(302, static_cast<uint32_t>(m_archive.size())));
    }
}

void RecordingServer::OnBlock(TestHost& host, const HostFrame& frame) {
    const std::vector<ReceivedItem> items = ParseItems(frame.body);
    const ReceivedItem* item = FindItem(items, 305);
    const uint32_t offset = item != nullptr ? ItemU32(*item) : 0;
    Fault fault = Fault::None;
    {
        std::lock_guard lock(m_lock);
        m_offsets.push_back(offset);
        fault = m_fault;
    }
    // Offset 0 is still answered, so the client stalls in the middle of a transfer already begun.
    if (fault == Fault::Stall && offset > 0) {
        return;
    }
    if (fault == Fault::Close) {
        host.CloseClient();
        return;
    }
    // An offset past the end gives an empty block, not a read beyond the archive. With 1000 bytes
    // and blocks of 300, offset 900 gives 100 bytes and 1200 gives none.
    const uint32_t begin = std::min<uint32_t>(offset, static_cast<uint32_t>(m_archive.size()));
    const uint32_t length = std::min<uint32_t>(m_options.blockSize, static_cast<uint32_t>(m_archive.size()) - begin);
    const std::span<const uint8_t> block(m_archive.data() + begin, length);
    if (fault == Fault::UnaskedBlock) {
        // A block of the right size at an offset nobody asked for, then the right one.
        const std::vector<uint8_t> junk(length, 0xEE);
        host.SendItems(kBlock, ItemWriter().Dword(305, offset + length).Dword(306, length).Binary(307, junk));
    }
    // Only the length stated in item 306 is off by one; item 307 keeps its true length.
    const uint32_t stated = fault == Fault::WrongLength ? length + 1 : length;
    // The frame is laid out once in a buffer kept between blocks: the items
    // up to 307's value, then the block's bytes, copied once. Building it
    // through ItemWriter and MakeFrame copied each block four times into
    // fresh memory, which made this side, not the client, the slow end.
    const std::vector<uint8_t> head =
        ItemWriter().Dword(305, offset).Dword(306, stated).Raw(307, 7, length, {}).Command(kBlock);
    m_blockFrame.clear();
    // The count takes in the kind byte pushed next. The head gives 307's length but no value, so
    // the block has to follow it directly.
    AppendU32(m_blockFrame, static_cast<uint32_t>(1 + head.size() + block.size()));
    m_blockFrame.push_back(1); // a command frame
    m_blockFrame.insert(m_blockFrame.end(), head.begin(), head.end());
    m_blockFrame.insert(m_blockFrame.end(), block.begin(), block.end());
    host.SendBytes(m_blockFrame);
}

void RecordingServer::Stream() {
    using namespace std::chrono;
    const auto period = milliseconds(1000 / std::max(m_options.framesPerSecond, 1));
    auto next = steady_clock::now();
    while (!m_stop) {
        // Counted from the last deadline, not from now, so time spent sending does not lengthen
        // the period. It also runs on while paused, so resuming causes no burst of late frames.
        next += period;
        std::this_thread::sleep_until(next);
        if (!m_playing || m_mode == 0) {
            continue;
        }
        // Copied so that the lock is free while frames go out; SendFrame takes it itself.
        std::array<bool, 64> shown{};
        {
            std::lock_guard lock(m_lock);
            shown = m_shown;
            // At 25 frames per second and speed 4, a step is 160 ms; a speed below 1 counts as 1.
            const int64_t step = period.count() * std::max(m_speed.load(), 1);
            m_clock += m_mode == 3 ? -step : step;
            // At either end of the day the clock stands still while frames keep going out with
            // that time.
            m_clock = std::clamp<int64_t>(m_clock, 0, kDayMs - 1);
        }
        for (int c = 0; c < 64 && !m_stop; ++c) {
            if (shown[static_cast<size_t>(c)] && c < m_options.cameras) {
                // A shown camera without a recording gets a frame with its time but no picture.
                SendFrame(c, c < m_options.recordedCameras);
            }
        }
    }
}

} // namespace testhost
