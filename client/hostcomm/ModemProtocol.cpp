/*
 * Dials through a modem on a serial line, reads its answers, then moves length-prefixed frames
 * between the line and the engine. Connect starts a dial thread that sends the dial command and
 * polls ReadModemAnswer; a CONNECT answer sets the connected flag, after which CommEventThread
 * signals the engine's receive event for waiting bytes. ReceivePacket takes its bytes through
 * ReadLine, which serves those kept from the answer before the port's. SendPacket carries both the
 * dial command and the frames.
 */
#include "client/hostcomm/ModemProtocol.h"

#include "client/core/ProgramGlobals.h"
#include "client/core/Settings.h"
#include "client/hostcomm/CommClient.h"
#include "client/hostcomm/CommProtocol.h"
#include "client/hostcomm/KXCommandProtocol.h"
#include "client/hostcomm/SerialLine.h"
#include "platform/bytes/LittleEndian.h"
#include "platform/serial/SerialPort.h"
#include "platform/sync/ThisThread.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

constexpr size_t kChunkBytes = 4096;
constexpr size_t kAnswerBytes = 200;


} // namespace

// The first match in this order wins: a text holding both "CONNECT" and "NO CARRIER" counts as
// connected. `rest` points into `answer`, so it must be used or copied before that buffer goes.
ModemAnswerText ClassifyModemAnswer(std::string_view answer) {
    ModemAnswerText result;
    auto has = [&](std::string_view text) { return answer.find(text) != std::string_view::npos; };
    if (has("NO DIAL TONE")) {
        result.code = kAnswerNoDialTone;
        result.shown = "No Dial Tone";
    } else if (const size_t at = answer.find("CONNECT"); at != std::string_view::npos) {
        // "CONNECT 33600/ARQ" shows "CONNECT 33600".
        result.code = kAnswerConnect;
        // The limit of 14 characters just holds "CONNECT 115200". A CR or other punctuation ends
        // the text earlier.
        for (size_t i = at; i < answer.size() && result.shown.size() < 14; ++i) {
            // isalnum is undefined for negative values, which line noise in a plain char could
            // give.
            const auto c = static_cast<unsigned char>(answer[i]);
            if (!std::isalnum(c) && c != ' ') {
                break;
            }
            result.shown.push_back(static_cast<char>(c));
        }
        // For "CONNECT 33600\r\nabc" the rest is "abc".
        const size_t lineEnd = answer.find('\n', at);
        result.lineEnded = lineEnd != std::string_view::npos;
        if (result.lineEnded) {
            result.rest = answer.substr(lineEnd + 1);
        }
    } else if (has("BUSY")) {
        result.code = kAnswerBusy;
        result.shown = "Busy Signal";
    } else if (has("ERROR")) {
        result.code = kAnswerError;
        result.shown = "Line Error";
    } else if (has("NO CARRIER")) {
        result.code = kAnswerNoCarrier;
        result.shown = "NO CARRIER";
    }
    return result;
}

CModemProtocol::CModemProtocol(CCommProtocol* engine, CSerialLine* line)
    : CModemMedia(engine), m_line(line), m_timings(line != nullptr ? line->Timings() : ModemTimings{}) {}

// The stop is set first so that the dial thread's waits end and the join can return. Without the
// join the thread would go on using destroyed members, and destroying a joinable std::thread
// terminates the program.
CModemProtocol::~CModemProtocol() {
    m_dialStop.Set();
    if (m_dialThread.joinable()) {
        m_dialThread.join();
    }
}

bool CModemProtocol::IsDialableNumber(std::string_view number) {
    static constexpr std::string_view kDialCharacters = " *#,+-()PpTtWw!@";
    if (number.empty() || number.size() > kMaxNumberLength) {
        return false;
    }
    return std::all_of(number.begin(), number.end(), [](char c) {
        return (c >= '0' && c <= '9') || kDialCharacters.find(c) != std::string_view::npos;
    });
}

// May be null, so callers check it: without an owner, status texts, totals and closing are
// skipped.
CCommClient* CModemProtocol::Client() const {
    return m_pEngine != nullptr ? m_pEngine->GetOwner() : nullptr;
}

std::shared_ptr<plat::SerialDevice> CModemProtocol::Device() const {
    return m_line != nullptr ? m_line->Device() : nullptr;
}

// Returns true on every path; how the dial went shows only in the status text and in OnConnect. A
// null number is treated as an empty one and refused.
bool CModemProtocol::Connect(const char* number, uint32_t /*port*/) {
    const std::string_view text = number != nullptr ? number : "";
    if (!IsDialableNumber(text)) {
        ShowStatus("Invalid telephone number.");
        return true;
    }
    if (m_dialRunning.load()) {
        return true; // a dial is under way
    }
    // A dial thread that has ended is still joinable, and assigning over it would terminate the
    // program. The running flag is already false here, so the join is short.
    if (m_dialThread.joinable()) {
        m_dialThread.join();
    }
    m_dialCommand = "ATDT" + std::string(text) + "\r";
    ShowStatus("Dialing to server...");
    // Set before the thread starts: if the thread set it itself, a second Connect or
    // CommEventThread could still see no dial running.
    m_dialRunning = true;
    m_dialThread = std::thread([this] { DialThread(); });
    return true;
}

// Each pass of the outer loop dials once, and the inner loop polls for the answer. Only a busy
// answer leads to another pass. With a redial limit of 1 a busy line is dialed twice: the first
// busy finds attempts at 0 and raises it to 1, the second finds 1 and ends the dial.
void CModemProtocol::DialThread() {
    // Ends the dial however it ends.
    struct Done {
        std::atomic<bool>& running;
        // Runs on every return below. CommEventThread does not return while this flag is set.
        ~Done() { running = false; }
    } done{m_dialRunning};

    if (m_dialStop.Wait(m_timings.dialFirstWaitMs) == plat::WAIT_OBJECT_0) {
        return;
    }
    int attempts = 0;
    // Not reset on a redial: the poll limit covers the whole dial, not each attempt.
    int polls = 0;
    for (;;) {
        // Purged before each dial, so that an earlier answer still waiting is not taken for this
        // one's.
        if (std::shared_ptr<plat::SerialDevice> device = Device()) {
            device->Purge();
        }
        std::unique_ptr<CKXCommandProtocol> command = CKXCommandProtocol::ModemText(m_dialCommand.c_str());
        if (SendPacket(*command) != 0) {
            ShowStatus("Failed to communicate with modem");
            return;
        }
        for (;;) {
            // Every poll waits both periods in turn, and a stop during either ends the dial.
            if (m_dialStop.Wait(m_timings.dialFirstWaitMs) == plat::WAIT_OBJECT_0 ||
                m_dialStop.Wait(m_timings.dialPollMs) == plat::WAIT_OBJECT_0) {
                return;
            }
            const int answer = ReadModemAnswer();
            ++polls;
            if (answer == kAnswerBusy) {
                break;
            }
            if (answer != kAnswerNone) {
                return; // connected, or a failure the answer showed
            }
            // Tested after the answer, so an answer found by the last allowed poll still counts.
            if (polls >= m_timings.maxDialPolls) {
                ShowStatus("Failed to connect. Timeout.");
                return;
            }
        }
        if (attempts >= m_redialLimit.load()) {
            return;
        }
        ++attempts;
        const std::string text = "Wait for redial. Attempt " + std::to_string(attempts) + ".";
        ShowStatus(text.c_str());
        if (m_dialStop.Wait(m_timings.redialPauseMs) == plat::WAIT_OBJECT_0) {
            return;
        }
    }
}

// Gathers what is waiting, in one or more reads, and classifies it as a whole. Text that matches
// no answer, such as an echoed dial command, is consumed and gives kAnswerNone, so the dial keeps
// polling.
int CModemProtocol::ReadModemAnswer() {
    std::shared_ptr<plat::SerialDevice> device = Device();
    if (device == nullptr) {
        return kAnswerNone;
    }
    std::array<char, kAnswerBytes> buffer{};
    size_t got = 0;
    for (;;) {
        size_t waiting = 0;
        if (!device->BytesWaiting(waiting)) {
            // When the line fails after some bytes came, those bytes are still classified.
            if (got == 0) {
                return kAnswerNone;
            }
            break;
        }
        if (waiting == 0 || got >= kAnswerBytes - 1) {
            break;
        }
        const size_t want = std::min(waiting, kAnswerBytes - 1 - got);
        const long n = device->Read(reinterpret_cast<uint8_t*>(buffer.data() + got), want, m_timings.answerReadMs);
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    const ModemAnswerText answer = ClassifyModemAnswer(std::string_view(buffer.data(), got));
    if (answer.code == kAnswerNone) {
        return kAnswerNone;
    }
    if (answer.code == kAnswerConnect) {
        // Carrier changes count from now on.
        m_watchCarrier = true;
    }
    ShowStatus(answer.shown.c_str());
    if (answer.code == kAnswerConnect) {
        // What came after the answer's line is the host's: a host that speaks
        // first may already have sent its first frame. It is kept for the
        // frame reader (dropping it would leave the session waiting for it).
        {
            std::lock_guard lock(m_keptLock);
            if (answer.lineEnded) {
                m_kept.assign(answer.rest.begin(), answer.rest.end());
            } else {
                m_skipToLineEnd = true; // the rest of the answer's line is still to come
            }
        }
        // Set only after the kept bytes are stored: once the line watcher sees this flag it may
        // wake the worker, which must find those bytes ahead of the port's.
        m_connected = true;
        OnConnect(0);
    }
    return answer.code;
}

// Returns -1 only when this call turned a connected line into a dropped one. Carrier present, an
// unreadable line and a line that was not connected all give 0.
int CModemProtocol::CheckCarrier() {
    std::shared_ptr<plat::SerialDevice> device = Device();
    plat::ModemLines lines;
    if (device == nullptr || !device->GetLines(lines)) {
        return 0;
    }
    if (lines.carrier) {
        m_connected = true;
        return 0;
    }
    // The exchange lets just one caller see the drop, so the line watcher and OnTransferError do
    // not both close the client for it.
    if (m_connected.exchange(false)) {
        OnClose(0);
        return -1;
    }
    return 0;
}

void CModemProtocol::CommEventThread() {
    plat::Event& lineStop = m_pEngine->GetLineStopEvent();
    bool carrier = false;
    for (;;) {
        if (lineStop.Wait(m_timings.lineWatchMs) == plat::WAIT_OBJECT_0) {
            break;
        }
        std::shared_ptr<plat::SerialDevice> device = Device();
        if (device == nullptr) {
            continue;
        }
        // Before the modem answered CONNECT carrier is not watched: the
        // answer must be read as an answer, not as the start of a frame.
        plat::ModemLines lines;
        // Only changes count, and `carrier` is updated even while carrier is not yet watched.
        // Carrier that rose before CONNECT therefore triggers no check later, but its fall does.
        if (device->GetLines(lines) && lines.carrier != carrier) {
            carrier = lines.carrier;
            if (m_watchCarrier.load() && CheckCarrier() == -1) {
                break;
            }
        }
        size_t waiting = 0;
        // Waiting includes the kept bytes, so a first frame that came with the answer wakes the
        // worker even if the port stays silent.
        if (m_connected.load() && Waiting(*device, waiting) && waiting > 0) {
            m_pEngine->GetReceiveEvent().Set();
        }
    }
    // The engine's worker stops once this returns; the dial must be over.
    while (m_dialRunning.load()) {
        plat::Sleep(m_timings.dialEndPollMs);
    }
}

bool CModemProtocol::Waiting(plat::SerialDevice& device, size_t& count) {
    if (!device.BytesWaiting(count)) {
        return false;
    }
    std::lock_guard lock(m_keptLock);
    count += m_kept.size();
    return true;
}

// One call serves one source: with 3 bytes kept and 8 asked for, it returns 3, and the port's
// bytes come with the next call. Callers must therefore expect short reads. The lock is released
// before the port is read, so a slow read does not hold it.
long CModemProtocol::ReadLine(plat::SerialDevice& device, uint8_t* data, size_t size, uint32_t timeoutMs) {
    {
        std::lock_guard lock(m_keptLock);
        if (!m_kept.empty()) {
            const size_t n = std::min(size, m_kept.size());
            std::copy_n(m_kept.begin(), n, data);
            m_kept.erase(m_kept.begin(), m_kept.begin() + static_cast<std::ptrdiff_t>(n));
            return static_cast<long>(n);
        }
    }
    return device.Read(data, size, timeoutMs);
}

// Reads one byte at a time so that nothing past the '\n' is taken: the next byte starts the first
// frame. When the waiting bytes run out first, the flag stays set and the next call goes on from
// there.
bool CModemProtocol::SkipAnswerTail(plat::SerialDevice& device) {
    if (!m_skipToLineEnd) {
        return true;
    }
    uint8_t byte = 0;
    size_t waiting = 0;
    while (Waiting(device, waiting) && waiting > 0) {
        if (ReadLine(device, &byte, 1, m_timings.frameReadMs) != 1) {
            return false;
        }
        if (byte == '\n') {
            m_skipToLineEnd = false;
            return true;
        }
    }
    return false;
}

// Loops because the bytes may be split between the kept ones and the port. A read that gives
// nothing counts as a failure, too.
bool CModemProtocol::ReadWaiting(plat::SerialDevice& device, uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const long n = ReadLine(device, data + done, size - done, m_timings.frameReadMs);
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Reads at most one frame: a 4-byte length, then that many bytes. A return of 0 does not prove
// that a frame came, since an excessive length also gives 0 after closing the client.
int CModemProtocol::ReceivePacket() {
    std::shared_ptr<plat::SerialDevice> device = Device();
    size_t waiting = 0;
    // The order matters: bytes are counted only once the answer's tail is gone. With fewer than 4
    // waiting nothing is read, and a later call finds them still there.
    if (device == nullptr || !SkipAnswerTail(*device) || !Waiting(*device, waiting) || waiting < 4) {
        return 1;
    }
    uint8_t lengthWord[4] = {};
    // The first byte is read alone, so a CR is dropped without taking the three bytes after it.
    if (!ReadWaiting(*device, lengthWord, 1) || lengthWord[0] == 13) {
        return 1; // a CR where a length word starts is not part of it
    }
    if (!ReadWaiting(*device, lengthWord + 1, 3)) {
        return 0;
    }
    const uint32_t length = plat::LoadU32(lengthWord);
    // Checked before the buffer is made, so a garbled length cannot ask for a huge one.
    if (length > MAX_PACKET_LENGTH) {
        ShowStatus("Unrecoverable packet error (length)");
        OnClose(0);
        return 0;
    }
    CFrameReader::PacketList& list = m_pEngine->GetReceiveList();
    // The packet is in the list before its body arrives and is marked complete only at the end.
    list.push_back(CKXCommandProtocol::ReceiveBuffer(length, m_pEngine, true));
    CKXCommandProtocol& packet = *list.back();
    // A frame that does not arrive whole leaves the list again: an incomplete
    // buffer at its front would hold back every later frame.
    auto drop = [&list] { list.pop_back(); };
    uint8_t* into = packet.GetBuffer() + CKXCommandProtocol::kLengthWordSize;
    uint32_t got = 0;
    // A length of 0 skips the loop and completes the packet at once.
    while (got < length) {
        // Starts over for each piece, so the stall limit measures silence on the line, not the
        // time of the whole frame.
        int sleeps = 0;
        for (;;) {
            if (!Waiting(*device, waiting)) {
                drop();
                return 1;
            }
            if (waiting > 0) {
                break;
            }
            plat::Sleep(m_timings.stallSleepMs);
            ++sleeps;
            if (m_pEngine->IsClosing()) {
                drop();
                OnClose(0);
                return 1;
            }
            if (sleeps >= m_timings.stallSleeps) {
                drop();
                ShowStatus("Transmission interrupted for more than 30 sec.");
                OnClose(0);
                return 1;
            }
        }
        // Never asks for more than this frame still lacks: with 10 bytes waiting and 4 missing it
        // reads 4 and leaves 6 for the next frame.
        const long n = ReadLine(*device, into + got, std::min<size_t>(waiting, length - got), m_timings.frameReadMs);
        if (n < 0) {
            drop();
            ShowStatus("Communication error (#00001).");
            OnClose(0);
            return 1;
        }
        if (n == 0) {
            drop();
            ShowStatus("Communication error (#00002).");
            OnClose(0);
            return 1;
        }
        got += static_cast<uint32_t>(n);
    }
    if (CCommClient* client = Client()) {
        // Counts the body only, without the 4 bytes of the length word.
        client->AddReceivedBytes(length);
    }
    packet.SetComplete();
    // One call takes one frame, so the event is set again for the bytes behind it instead of
    // leaving them to the line watcher's next pass.
    if (Waiting(*device, waiting) && waiting > 0) {
        m_pEngine->GetReceiveEvent().Set();
    }
    return 0;
}

// Returns 0 once the whole packet is written, 1 after a failure. The dial command goes this way
// too, so a modem that cannot be written to closes the client just as a failed frame does.
int CModemProtocol::SendPacket(CKXCommandProtocol& packet) {
    std::shared_ptr<plat::SerialDevice> device = Device();
    const uint8_t* data = packet.GetBuffer();
    const uint32_t size = packet.GetSize();
    if (device == nullptr) {
        ShowStatus("Communication error (#00004).");
        OnClose(0);
        return 1;
    }
    uint32_t done = 0;
    while (done < size) {
        // 10000 bytes go out as 4096, 4096 and 1808, and the write timeout applies to each chunk.
        const size_t chunk = std::min<size_t>(size - done, kChunkBytes);
        const long n = device->Write(data + done, chunk, m_timings.writeTimeoutMs);
        if (n < 0) {
            ShowStatus("Communication error (#00004).");
            OnClose(0);
            return 1;
        }
        // A short write ends the transfer; the remainder is not retried.
        if (static_cast<size_t>(n) < chunk) {
            ShowStatus("Communication error (#00003).");
            OnClose(0);
            return 1;
        }
        done += static_cast<uint32_t>(n);
    }
    if (CCommClient* client = Client()) {
        client->AddSentBytes(size);
    }
    packet.SetComplete();
    return 0;
}

void CModemProtocol::OnLineDropped() {
    OnClose(0);
}

void CModemProtocol::ShowStatus(const char* text) {
    if (CCommClient* client = Client()) {
        client->SetStatusText(text);
    }
}

void CModemProtocol::OnConnect(int /*error*/) {
    if (CCommClient* client = Client()) {
        // Reset before the client hears of the connection, which also removes the dial command's
        // bytes from the totals.
        client->ResetTotals();
        client->OnConnected();
    }
}

void CModemProtocol::OnReceive(int /*error*/) {
    m_pEngine->GetReceiveEvent().Set();
}

// Reached from the worker, the dial thread and the line watcher alike.
void CModemProtocol::OnClose(int /*error*/) {
    if (CCommClient* client = Client()) {
        client->Close(m_pEngine);
    }
}

CLineModemSupport::CLineModemSupport(std::shared_ptr<plat::SerialBackend> backend, ModemTimings timings)
    : m_backend(std::move(backend)), m_timings(timings) {}

std::unique_ptr<CSerialPort> CLineModemSupport::CreateSerialPort() {
    return std::make_unique<CSerialLine>(m_backend, m_timings);
}

// A port that is null or not a CSerialLine gives a transport without a line: it has no device, and
// its sends fail.
std::unique_ptr<CModemMedia> CLineModemSupport::CreateTransport(CCommProtocol& engine, CSerialPort* port) {
    return std::make_unique<CModemProtocol>(&engine, dynamic_cast<CSerialLine*>(port));
}

std::shared_ptr<plat::SerialBackend> MakeSystemSerialBackend() {
    return plat::MakeTerminalSerialBackend(
        plat::SerialDevicePaths(RegGetString(g_strSettingsKey, "SerialPortDevices", "")));
}
