/*
 * Turns a byte stream into numbered packets that survive loss, and puts the packets of the other
 * side back into order. Queued blocks wait in sendMap_ until SendStep transmits them within the
 * window and the pacing interval; OnDatagram reads the acknowledgement in each accepted header,
 * frees what arrived and delivers in-order payloads through link_. Acknowledged packets leave
 * samples from which StatisticsStep derives round trip, window, interval and packet division.
 * Nothing here reads a clock: the caller passes the time to each step. Start must come before
 * other calls, and NextDeadline relies on a SendStep having just run.
 */
#include "nodara/tcpudp/TcpUdpProtocol.h"

#include "nodara/base/config.h"
#include "nodara/tcpudp/TcpUdpWire.h"
#include "platform/bytes/LittleEndian.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace nodaralib::tcpudp {

namespace {

constexpr double kMinRttMs = 1;
constexpr double kMaxRttMs = 2800;
// The shortest round trip a sample counts as: 1.25 times it is the estimate's own lower limit.
// With times to the microsecond, a floor of two whole milliseconds held the estimate, and with
// it every resend timer, at 2.5 times what a fast path shows.
constexpr double kMinSampleMs = kMinRttMs / 1.25;
// Resend waits, relative to the estimated round trip: a packet goes out again after 1.41 times the
// estimate, or after the estimate divided by 1.73 once it is marked as lost. At the initial 200 ms
// that is 282 ms against about 116 ms.
constexpr double kRetransmitFactor = 1.41;
constexpr double kFastRetransmitDivisor = 1.73;
constexpr uint64_t kAckIdleMs = 1000;
constexpr uint64_t kCloseReferenceBackdateMs = 500;
// Counted from closingReferenceMs_, which is the moment a peer's close was delivered, or 500 ms
// before our own was queued.
constexpr uint64_t kClosingLimitMs = 4000;
constexpr uint64_t kSilenceLimitMs = 12000;
constexpr uint32_t kStatisticsEvery = 16;
constexpr int kMinWindow = 2;
constexpr int kPureAcksWhileClosing = 3;
// Losses "at the front" lie among the first this many sequences after the acknowledgement base.
constexpr uint32_t kFrontSpan = 8;
// A packet reported missing counts as lost once this many later sequences have arrived.
constexpr int kLaterAcknowledgedForLoss = 3;

size_t PacketSizeSetting() {
    // A datagram must hold at least the header and one payload byte.
    return static_cast<size_t>(std::max(config::TCPOVERUDP_PACKET_SIZE, static_cast<int>(kHeaderSize) + 1));
}

int WindowLimitSetting() {
    return std::clamp(config::TCPOVERUDP_SND_WND_SIZE, kMinWindow, kMaxWindow);
}

} // namespace

bool TcpUdpProtocol::Packet::IsControl() const {
    return (bytes[kFlagsOffset] & 1u) != 0;
}

uint16_t TcpUdpProtocol::Packet::PayloadLength() const {
    return plat::LoadU16(&bytes[kPayloadLengthOffset]);
}

const uint8_t* TcpUdpProtocol::Packet::Payload() const {
    return &bytes[kHeaderSize];
}

TcpUdpProtocol::TcpUdpProtocol(TcpUdpLink& link)
    : link_(link), packetSize_(PacketSizeSetting()), maxPayload_(packetSize_ - kHeaderSize),
      windowLimit_(WindowLimitSetting()) {}

TcpUdpProtocol::~TcpUdpProtocol() = default;

// Puts all counters back to the starting values, recycling packets that are still held. Sequences
// begin at 33, because the counter stands at 32 and QueuePacket increments it first. Both peers
// must start from the same number, since the receiver delivers only lastInOrder_ + 1. Starting at
// 32 also keeps the subtraction in AckBase from going below zero as long as kAckSpan is no more
// than 32.
void TcpUdpProtocol::Start(TimeMs nowMs) {
    lastAssigned_ = sendBase_ = lastInOrder_ = highestReceived_ = statisticsCheckpoint_ = 32;
    for (auto& [sequence, packet] : sendMap_) {
        ReturnPacket(std::move(packet));
    }
    for (auto& [sequence, packet] : outOfOrder_) {
        ReturnPacket(std::move(packet));
    }
    sendMap_.clear();
    outOfOrder_.clear();
    dataPacketsInSendMap_ = 0;
    lastDataSequence_ = 32;
    window_ = 8;
    peerWindow_ = 8;
    sendIntervalMs_ = 20;
    lastSendMs_ = lastAckSentMs_ = lastArrivalMs_ = nowMs;
    rttMs_ = 200;
    rttBaselineMs_ = 0;
    peerRttMs_ = 200;
    previousRetransmitRate_ = 0;
    utilisation_ = 100;
    divisor_ = 1;
    sendOpportunities_ = idleOpportunities_ = 0;
    receivedSinceSend_ = 0;
    pendingControls_ = 0;
    sampleCount_ = nextSample_ = 0;
    datagramActivity_ = closeSent_ = streamEnded_ = closing_ = closingReferenceSet_ = false;
    closingReferenceMs_ = 0;
    frontReportHeld_ = false;
    frontReportBase_ = 0;
    frontReportMs_ = 0;
}

// Reuses a pooled packet when there is one. Only the header is cleared: old payload bytes may
// remain behind it, so size must be set to the real length before the packet is sent. The buffer
// keeps its full packetSize_ length in either case.
std::unique_ptr<TcpUdpProtocol::Packet> TcpUdpProtocol::TakePacket() {
    std::unique_ptr<Packet> packet;
    if (!pool_.empty()) {
        packet = std::move(pool_.back());
        pool_.pop_back();
        packet->firstSendMs = packet->lastSendMs = packet->lossReportMs = 0;
        packet->sendCount = 0;
        packet->fastRetransmit = false;
        std::memset(packet->bytes.data(), 0, kHeaderSize);
    } else {
        packet = std::make_unique<Packet>();
        packet->bytes.assign(packetSize_, 0);
    }
    packet->size = static_cast<uint16_t>(kHeaderSize);
    return packet;
}

void TcpUdpProtocol::ReturnPacket(std::unique_ptr<Packet> packet) {
    if (packet) {
        pool_.push_back(std::move(packet));
    }
}

// Compares with windowLimit_, the fixed ceiling, not with the current window_. The map may
// therefore hold packets that the window does not yet let out.
bool TcpUdpProtocol::SendMapHasRoom() const {
    return sendMap_.size() < static_cast<size_t>(windowLimit_);
}

// Bytes that can be queued before the send map reaches its limit. The chunk is maxPayload_ over
// divisor_, rounded up exactly as in QueueStreamBlock; the two must agree or the packet count
// comes out wrong. For a payload limit of 1001 and a divisor of 2 the chunk is 501, so three free
// places give 1503 bytes.
size_t TcpUdpProtocol::StreamRoomBytes() const {
    if (!SendMapHasRoom()) {
        return 0;
    }
    const size_t chunk = (maxPayload_ + static_cast<size_t>(divisor_) - 1) / static_cast<size_t>(divisor_);
    return (static_cast<size_t>(windowLimit_) - sendMap_.size()) * chunk;
}

// Null when the sequence is not held. The pointer is good only until the packet is acknowledged,
// because the packet then returns to the pool and is reused for another sequence.
const TcpUdpProtocol::Packet* TcpUdpProtocol::SentPacket(uint32_t sequence) const {
    const auto it = sendMap_.find(sequence);
    return it == sendMap_.end() ? nullptr : it->second.get();
}

// The payload must not be empty, since the receiver takes a zero length for a pure
// acknowledgement, and must not exceed maxPayload_. The packet is only stored here: its
// acknowledgement fields and send times are filled in by Transmit.
void TcpUdpProtocol::QueuePacket(bool control, std::span<const uint8_t> payload) {
    auto packet = TakePacket();
    const uint32_t sequence = ++lastAssigned_;
    plat::StoreU32(&packet->bytes[kSequenceOffset], sequence);
    packet->bytes[kFlagsOffset] = control ? 1 : 0;
    plat::StoreU16(&packet->bytes[kPayloadLengthOffset], static_cast<uint16_t>(payload.size()));
    if (!payload.empty()) {
        std::memcpy(&packet->bytes[kHeaderSize], payload.data(), payload.size());
    }
    packet->size = static_cast<uint16_t>(kHeaderSize + payload.size());
    if (control) {
        ++pendingControls_;
    } else {
        ++dataPacketsInSendMap_;
        lastDataSequence_ = sequence;
    }
    sendMap_[sequence] = std::move(packet);
}

// Splits without checking for room, so the caller has to keep the block within StreamRoomBytes.
void TcpUdpProtocol::QueueStreamBlock(std::span<const uint8_t> block) {
    const size_t chunk = (maxPayload_ + static_cast<size_t>(divisor_) - 1) / static_cast<size_t>(divisor_);
    while (!block.empty()) {
        const size_t n = std::min(chunk, block.size());
        QueuePacket(false, block.first(n));
        block = block.subspan(n);
    }
}

void TcpUdpProtocol::SendClose(TimeMs nowMs) {
    if (closeSent_) {
        return;
    }
    closeSent_ = true;
    const uint8_t body[kCloseBodyLength] = {kControlClose};
    QueuePacket(true, body);
    // Backdated so that a silent peer ends the loop 3500 ms after the close was queued.
    closingReferenceMs_ = nowMs > kCloseReferenceBackdateMs ? nowMs - kCloseReferenceBackdateMs : 0;
    closingReferenceSet_ = true;
}

void TcpUdpProtocol::EndStream(TimeMs nowMs) {
    streamEnded_ = true;
    SendClose(nowMs);
}

// Picks the base so that everything up to it has arrived in order. Normally it is highestReceived_
// - kAckSpan, so that the bitmap ends at the newest arrival. If that would pass a hole, it stays
// at lastInOrder_ and the bitmap covers the oldest missing sequences first. With a span of 32,
// in-order 50 and highest 60 give 28; in-order 50 and highest 90 give 50.
uint32_t TcpUdpProtocol::AckBase() const {
    if (static_cast<uint64_t>(lastInOrder_) + kAckSpan < highestReceived_) {
        return lastInOrder_;
    }
    return highestReceived_ - kAckSpan;
}

// Sets a bit for each sequence after the base that has neither been delivered nor is waiting in
// outOfOrder_. The flags byte keeps its lowest bit, the control mark, and carries window_ in the
// upper seven, so this can run on a packet whose control bit is already set.
void TcpUdpProtocol::WriteAckInformation(uint8_t* header) const {
    const uint32_t base = AckBase();
    plat::StoreU32(header + kAckBaseOffset, base);
    uint8_t* bitmap = header + kLossBitmapOffset;
    std::memset(bitmap, 0, 4);
    for (uint32_t k = 1; k <= kAckSpan; ++k) {
        const uint32_t sequence = base + k;
        if (sequence > lastInOrder_ && (outOfOrder_.empty() || !outOfOrder_.contains(sequence))) {
            SetLossBit(bitmap, k);
        }
    }
    header[kFlagsOffset] = static_cast<uint8_t>((header[kFlagsOffset] & 1u) | ((window_ & 0x7F) << 1));
}

// Handles one datagram. Stop is returned for a malformed one, before any state changes. A pure
// acknowledgement does not raise receivedSinceSend_, otherwise two idle peers would keep
// acknowledging each other's acknowledgements.
TcpUdpProtocol::DatagramResult TcpUdpProtocol::OnDatagram(std::span<const uint8_t> datagram, TimeMs nowMs) {
    if (datagram.size() < kHeaderSize) {
        return DatagramResult::Stop;
    }
    const uint8_t* header = datagram.data();
    const uint16_t payloadLength = plat::LoadU16(header + kPayloadLengthOffset);
    // A length beyond the datagram itself would read past what arrived.
    if (payloadLength > maxPayload_ || kHeaderSize + payloadLength > datagram.size()) {
        return DatagramResult::Stop;
    }
    lastArrivalMs_ = nowMs;
    if (payloadLength == 0) {
        ProcessAcknowledgement(header, nowMs);
        return DatagramResult::PureAck;
    }

    // Counted before the duplicate check on purpose: a duplicate often means that our
    // acknowledgement was lost, so it has to prompt a new one.
    ++receivedSinceSend_;
    datagramActivity_ = true;
    const uint32_t sequence = plat::LoadU32(header + kSequenceOffset);
    // Too far ahead to belong to the window. It is dropped before highestReceived_ moves, because
    // that value steers AckBase and this very limit. The sum is taken in 64 bits so that it cannot
    // wrap.
    if (static_cast<uint64_t>(sequence) > static_cast<uint64_t>(highestReceived_) + static_cast<uint64_t>(windowLimit_)) {
        return DatagramResult::Packet;
    }
    ProcessAcknowledgement(header, nowMs);
    highestReceived_ = std::max(highestReceived_, sequence);
    if (sequence <= lastInOrder_ || outOfOrder_.contains(sequence)) {
        return DatagramResult::Packet;
    }

    const bool control = (header[kFlagsOffset] & 1u) != 0;
    if (sequence == lastInOrder_ + 1) {
        lastInOrder_ = sequence;
        Deliver(header + kHeaderSize, payloadLength, control, nowMs);
    } else {
        // A sender within its window never has more out of order than it may have outstanding;
        // anything beyond is dropped and comes again as a resend.
        if (outOfOrder_.size() >= static_cast<size_t>(kMaxWindow)) {
            return DatagramResult::Packet;
        }
        auto copy = TakePacket();
        std::memcpy(copy->bytes.data(), header, kHeaderSize + payloadLength);
        copy->size = static_cast<uint16_t>(kHeaderSize + payloadLength);
        outOfOrder_[sequence] = std::move(copy);
        return DatagramResult::Packet;
    }

    // A filled hole may release packets that were waiting behind it. With 40 in order and 42 and
    // 43 held, the arrival of 41 delivers 41, 42 and 43 and leaves lastInOrder_ at 43.
    for (auto next = outOfOrder_.find(lastInOrder_ + 1); next != outOfOrder_.end();
         next = outOfOrder_.find(lastInOrder_ + 1)) {
        std::unique_ptr<Packet> packet = std::move(next->second);
        outOfOrder_.erase(next);
        lastInOrder_ = lastInOrder_ + 1;
        Deliver(packet->Payload(), packet->PayloadLength(), packet->IsControl(), nowMs);
        ReturnPacket(std::move(packet));
    }
    return DatagramResult::Packet;
}

// Called once per sequence, in order, with a length of at least 1, which makes reading payload[0]
// valid. A close takes effect only after all data before it was delivered, and it restarts the
// closing time limit. Unknown control types are ignored but still count as received.
void TcpUdpProtocol::Deliver(const uint8_t* payload, uint16_t length, bool control, TimeMs nowMs) {
    if (!control) {
        link_.WriteStream(std::span<const uint8_t>(payload, length));
        return;
    }
    if (payload[0] == kControlClose) {
        closing_ = true;
        closingReferenceMs_ = nowMs;
        closingReferenceSet_ = true;
    } else if (payload[0] == kControlStatistics && length >= kStatisticsBodyLength) {
        peerRttMs_ = plat::LoadU16(payload + 1);
    }
}

void TcpUdpProtocol::AddSample(const Packet& packet, TimeMs nowMs) {
    Sample& sample = samples_[nextSample_];
    sample.firstSendMs = packet.firstSendMs;
    sample.lastSendMs = packet.lastSendMs;
    sample.lossReportMs = packet.lossReportMs;
    sample.ackMs = nowMs;
    sample.sendCount = packet.sendCount;
    sample.payloadLength = packet.PayloadLength();
    nextSample_ = (nextSample_ + 1) % samples_.size();
    sampleCount_ = std::min(sampleCount_ + 1, samples_.size());
}

// Erases the entry, so the caller must fetch the next iterator first. The sample is taken while
// the packet still has its times, before the pool gets it back. An acknowledged close of our own
// also sets closing_, just as a close from the peer does.
void TcpUdpProtocol::Acknowledge(PacketMap::iterator it, TimeMs nowMs) {
    std::unique_ptr<Packet> packet = std::move(it->second);
    sendMap_.erase(it);
    AddSample(*packet, nowMs);
    if (packet->IsControl()) {
        --pendingControls_;
        if (packet->PayloadLength() >= 1 && packet->Payload()[0] == kControlClose) {
            closing_ = true;
        }
    } else {
        --dataPacketsInSendMap_;
    }
    ReturnPacket(std::move(packet));
}

// Walks the held packets that this header can speak about. One at or below the base, or one
// already sent with a clear bit, is acknowledged; one with a set bit stays and may be marked for
// an early resend. When losses lie only in the first bitmap byte, the report is also kept, because
// a packet sent less than a third of a round trip ago cannot be marked yet; MarkFrontLosses looks
// again later.
void TcpUdpProtocol::ProcessAcknowledgement(const uint8_t* header, TimeMs nowMs) {
    peerWindow_ = header[kFlagsOffset] >> 1;
    const uint32_t base = plat::LoadU32(header + kAckBaseOffset);
    const uint8_t* bitmap = header + kLossBitmapOffset;
    const bool lossesOnlyAtFront = bitmap[0] != 0 && bitmap[1] == 0 && bitmap[2] == 0 && bitmap[3] == 0;
    const auto missing = [&](uint64_t sequence) {
        return sequence > base && LossBit(bitmap, static_cast<uint32_t>(sequence - base));
    };

    if (lossesOnlyAtFront) {
        frontReportHeld_ = true;
        frontReportBase_ = base;
        frontReportMs_ = nowMs;
    }
    // Only what we have assigned can be acknowledged, and only the packets we still hold are
    // walked: a hostile base can neither spin this loop nor skip unsent data.
    const uint64_t upper = std::min<uint64_t>(static_cast<uint64_t>(base) + kAckSpan, lastAssigned_);
    for (auto it = sendMap_.upper_bound(sendBase_); it != sendMap_.end() && it->first <= upper;) {
        const uint64_t sequence = it->first;
        Packet& packet = *it->second;
        if (lossesOnlyAtFront && sequence <= static_cast<uint64_t>(base) + kFrontSpan &&
            nowMs - packet.lastSendMs > rttMs_ / 3) {
            packet.fastRetransmit = true;
        }
        const bool lost = missing(sequence);
        if (sequence <= base || (!lost && packet.sendCount > 0)) {
            const auto next = std::next(it);
            Acknowledge(it, nowMs);
            it = next;
            continue;
        }
        if (lost) {
            packet.lossReportMs = nowMs;
            // Like a duplicate acknowledgement in TCP: a packet sent once and reported missing
            // while at least three later sequences arrived was lost, wherever in the bitmap it
            // lies. The resend still waits round trip / 1.73 after the send.
            if (packet.sendCount == 1 &&
                LaterAcknowledged(bitmap, static_cast<uint32_t>(sequence - base), base) >= kLaterAcknowledgedForLoss) {
                packet.fastRetransmit = true;
            }
        }
        ++it;
    }
    AdvanceSendBase(base, bitmap);
}

// Counts clear bits after position k. It stops at lastAssigned_, as a clear bit for a sequence
// never assigned proves no arrival. With base 40 and only 41 missing, 42 to 44 give the three that
// count 41 as lost.
int TcpUdpProtocol::LaterAcknowledged(const uint8_t* bitmap, uint32_t k, uint32_t base) const {
    int count = 0;
    for (uint32_t later = k + 1; later <= kAckSpan && static_cast<uint64_t>(base) + later <= lastAssigned_; ++later) {
        if (!LossBit(bitmap, later)) {
            ++count;
        }
    }
    return count;
}

// Runs after the acknowledged packets have left the map, so the first one still held marks the end
// of the confirmed gap. The base only moves forward: with base 40 acknowledged up to 44 and 45
// reported missing, it stops at 44. Late or reordered headers with an older base cannot pull it
// back.
void TcpUdpProtocol::AdvanceSendBase(uint32_t base, const uint8_t* bitmap) {
    const uint64_t firstHeld = sendMap_.empty() ? static_cast<uint64_t>(lastAssigned_) + 1 : sendMap_.begin()->first;
    // Sequences between the send base and the first packet still held were acknowledged;
    // the base moves over those that this acknowledgement confirms.
    const uint64_t gapEnd = std::min<uint64_t>(firstHeld - 1, lastAssigned_);
    uint64_t next = sendBase_;
    if (base > next) {
        next = std::min<uint64_t>(base, gapEnd);
    }
    while (next + 1 <= gapEnd && next + 1 > base && next + 1 <= static_cast<uint64_t>(base) + kAckSpan &&
           !LossBit(bitmap, static_cast<uint32_t>(next + 1 - base))) {
        ++next;
    }
    if (next > sendBase_) {
        sendBase_ = static_cast<uint32_t>(next);
    }

    for (uint32_t k = 1; k <= kAckSpan && !LossBit(bitmap, k); ++k) {
        const uint64_t candidate = std::min<uint64_t>(static_cast<uint64_t>(base) + k, lastAssigned_);
        if (candidate > sendBase_) {
            sendBase_ = static_cast<uint32_t>(candidate);
        }
    }
    // A peer that claims an unsent packet leaves it below the base; it can never be sent.
    while (!sendMap_.empty() && sendMap_.begin()->first <= sendBase_) {
        auto it = sendMap_.begin();
        if (it->second->IsControl()) {
            --pendingControls_;
        } else {
            --dataPacketsInSendMap_;
        }
        ReturnPacket(std::move(it->second));
        sendMap_.erase(it);
    }
}

// Re-tunes sending each time the send base has moved more than 16 sequences since the last
// checkpoint, for example from 32 to 49. Opportunities are counted afresh for each such period,
// while the samples come from a ring that may reach further back.
void TcpUdpProtocol::StatisticsStep(TimeMs nowMs) {
    (void)nowMs;
    if (sendBase_ <= statisticsCheckpoint_ || sendBase_ - statisticsCheckpoint_ <= kStatisticsEvery) {
        return;
    }
    statisticsCheckpoint_ = sendBase_;

    utilisation_ = sendOpportunities_ == 0
                       ? 100
                       : 100 - static_cast<double>(idleOpportunities_) / static_cast<double>(sendOpportunities_) * 100;
    sendOpportunities_ = idleOpportunities_ = 0;

    // At least 2, so that the divisions below stay defined when there are no samples.
    const double n = static_cast<double>(std::max<size_t>(sampleCount_, 2));
    double sumD = 0;
    double sumCleanD = 0;
    size_t cleanCount = 0;
    double sumSendCounts = 0;
    double minRawD = -1;
    for (size_t i = 0; i < sampleCount_; ++i) {
        const Sample& s = samples_[i];
        const double raw = s.ackMs >= s.firstSendMs ? s.ackMs - s.firstSendMs : 0;
        minRawD = minRawD < 0 ? raw : std::min(minRawD, raw);
        const double d = std::clamp(raw, kMinSampleMs, kMaxRttMs);
        sumD += d;
        sumSendCounts += s.sendCount;
        if (s.sendCount == 1) {
            sumCleanD += d;
            ++cleanCount;
        }
    }
    if (minRawD < 0) {
        minRawD = 0;
    }
    const double average = sumD / n;
    const double cleanAverage = cleanCount > 0 ? sumCleanD / static_cast<double>(cleanCount) : average;
    // Average number of resends per packet: 20 samples with 26 sends in total give 0.3.
    const double w = sumSendCounts / n - 1;

    double rise = 0;
    // The baseline is taken once, from packets sent a single time where there are any, as a resend
    // would lengthen the measured time. Later averages are compared with it: 100 ms then and 160
    // ms now give a rise of 0.375, enough to take 2 more off the window.
    if (rttBaselineMs_ == 0) {
        rttBaselineMs_ = cleanAverage;
    } else if (cleanAverage != 0) {
        rise = (cleanAverage - rttBaselineMs_) / cleanAverage;
    }

    rttMs_ = std::clamp(1.25 * average, kMinRttMs, kMaxRttMs);

    // Smaller packets on a slow or lossy path. The divisor moves one stage per step, 1 to 2 to 4
    // and back the same way, with the middle band settling on 2.
    if (1.25 * average > 790 || w >= 1.5) {
        divisor_ = divisor_ == 1 ? 2 : 4;
    } else if (1.25 * average > 580 || w >= 0.7) {
        divisor_ = 2;
    } else {
        divisor_ = divisor_ == 4 ? 2 : 1;
    }

    // Grows by 1 and shrinks by 2. A clear change in the resend rate decides first: falling from
    // 0.5 to 0.3 adds 1, although 0.3 by itself would take 2 away.
    if (std::fabs(w - previousRetransmitRate_) > 0.1) {
        window_ += previousRetransmitRate_ > w ? 1 : -2;
    } else if (w < 0.1) {
        window_ += 1;
    } else if (w > 0.1) {
        window_ -= 2;
    }
    if (rise > 0.3) {
        window_ -= 2;
    }
    window_ = std::clamp(window_, kMinWindow, windowLimit_);
    previousRetransmitRate_ = w;

    // Spreads one window over slightly less than the shortest round trip seen. A lower interval is
    // adopted at once, a higher one only by a quarter of the difference. With 40 ms and a window
    // of 8, j is 4.75 and an interval of 20 drops to 4. Values under 1 truncate to 0, which
    // switches SendStep from pacing to bursts.
    const double j = minRawD / window_ * 0.95;
    if (static_cast<double>(sendIntervalMs_) >= j) {
        sendIntervalMs_ = static_cast<uint64_t>(j);
    } else {
        sendIntervalMs_ = static_cast<uint64_t>((j + 3.0 * static_cast<double>(sendIntervalMs_)) / 4);
    }
    if (rttMs_ >= kMaxRttMs) {
        sendIntervalMs_ = static_cast<uint64_t>(kMaxRttMs / window_);
    }

    // Tells the peer our round trip, which it divides by the window we advertise to decide how
    // long a lone packet may wait for its acknowledgement.
    uint8_t body[kStatisticsBodyLength] = {kControlStatistics, 0, 0};
    plat::StoreU16(body + 1, static_cast<uint16_t>(rttMs_));
    QueuePacket(true, body);
}

// A bare header with payload length 0. While closing it goes out three times, because pure
// acknowledgements are never resent and the peer may be waiting for this one to finish.
void TcpUdpProtocol::SendPureAck(TimeMs nowMs) {
    uint8_t ack[kHeaderSize] = {};
    WriteAckInformation(ack);
    const int times = closing_ ? kPureAcksWhileClosing : 1;
    for (int i = 0; i < times; ++i) {
        link_.SendDatagram(ack);
    }
    lastAckSentMs_ = nowMs;
    receivedSinceSend_ = 0;
}

void TcpUdpProtocol::SendStep(TimeMs nowMs) {
    // Paced (an interval of 1 ms or more): one datagram per step. Without an interval every
    // packet the window allows leaves in this step: the loop's turns would otherwise pace a fast
    // path at one packet per turn.
    MarkFrontLosses(nowMs);
    // Scanning starts at the oldest held packet, so a due resend goes before new data when only
    // one may leave.
    const int burst = sendIntervalMs_ == 0 ? std::max(window_, 1) : 1;
    int sent = 0;
    if (nowMs - lastSendMs_ >= sendIntervalMs_) {
        const uint64_t limit = std::min<uint64_t>(static_cast<uint64_t>(sendBase_) + static_cast<uint64_t>(window_),
                                                  lastAssigned_);
        for (auto it = sendMap_.upper_bound(sendBase_); it != sendMap_.end() && it->first <= limit && sent < burst;
             ++it) {
            Packet& p = *it->second;
            const double sinceSent = nowMs - p.lastSendMs;
            if (p.sendCount == 0 || (sinceSent >= kRetransmitFactor * rttMs_) ||
                (p.fastRetransmit && sinceSent >= rttMs_ / kFastRetransmitDivisor)) {
                Transmit(p, nowMs);
                ++sent;
            }
        }
    }
    if (!sendMap_.empty()) {
        ++sendOpportunities_;
        if (sent == 0) {
            ++idleOpportunities_;
        }
    }
    if (sent != 0) {
        if (closing_) {
            SendPureAck(nowMs);
        }
        return;
    }
    // Reached only when no packet left, since each transmitted packet carries the acknowledgement
    // itself. A second arrival is answered at once; a single one waits in case data can carry it,
    // for example 200 / 8 = 25 ms. A peer window of 0 is tested first to avoid the division.
    const bool ackDue = nowMs - lastAckSentMs_ > kAckIdleMs || receivedSinceSend_ > 1 ||
                        (receivedSinceSend_ == 1 && peerWindow_ > 0 &&
                         nowMs - lastArrivalMs_ > peerRttMs_ / peerWindow_) ||
                        closing_;
    if (ackDue) {
        SendPureAck(nowMs);
    }
}

// The acknowledgement fields are rewritten for every send, so a resend carries the current receive
// state while its sequence and payload stay the same. firstSendMs is kept from the first send,
// which makes samples include the time lost to resends. Clearing the mark makes the next resend
// wait for the full timer unless a new report sets it again.
void TcpUdpProtocol::Transmit(Packet& p, TimeMs nowMs) {
    WriteAckInformation(p.bytes.data());
    if (p.sendCount == 0) {
        p.firstSendMs = nowMs;
    }
    p.lastSendMs = nowMs;
    ++p.sendCount;
    p.fastRetransmit = false;
    link_.SendDatagram(std::span<const uint8_t>(p.bytes.data(), p.size));
    sentPacket_ = true;
    lastSendMs_ = lastAckSentMs_ = nowMs;
    receivedSinceSend_ = 0;
}

bool TcpUdpProtocol::FrontLossMarkDue(const Packet& p, uint32_t sequence, TimeMs nowMs) const {
    // Only a send that the report could have seen missing: a resend after it starts afresh.
    return frontReportHeld_ && !p.fastRetransmit && p.sendCount > 0 && p.lastSendMs <= frontReportMs_ &&
           static_cast<uint64_t>(sequence) <= static_cast<uint64_t>(frontReportBase_) + kFrontSpan &&
           nowMs - p.lastSendMs > rttMs_ / 3;
}

void TcpUdpProtocol::MarkFrontLosses(TimeMs nowMs) {
    if (!frontReportHeld_) {
        return;
    }
    const uint64_t last = static_cast<uint64_t>(frontReportBase_) + kFrontSpan;
    if (sendBase_ >= last) {
        frontReportHeld_ = false; // everything it reported has been acknowledged
        return;
    }
    for (auto it = sendMap_.upper_bound(sendBase_); it != sendMap_.end() && it->first <= last; ++it) {
        if (FrontLossMarkDue(*it->second, it->first, nowMs)) {
            it->second->fastRetransmit = true;
        }
    }
}

// Earliest moment at which SendStep would have something to do, never before nowMs and at most
// limitMs later. The conditions mirror those in SendStep and FrontLossMarkDue and must change
// along with them, or the caller sleeps past a resend or wakes for nothing. More than one
// unanswered arrival needs no entry, because SendStep has already acknowledged those.
TcpUdpProtocol::TimeMs TcpUdpProtocol::NextDeadline(TimeMs nowMs, TimeMs limitMs) const {
    TimeMs next = nowMs + limitMs;
    const auto consider = [&](TimeMs at) { next = std::min(next, std::max(at, nowMs)); };
    const uint64_t limit =
        std::min<uint64_t>(static_cast<uint64_t>(sendBase_) + static_cast<uint64_t>(window_), lastAssigned_);
    const TimeMs paced = lastSendMs_ + static_cast<TimeMs>(sendIntervalMs_);
    for (auto it = sendMap_.upper_bound(sendBase_); it != sendMap_.end() && it->first <= limit; ++it) {
        const Packet& p = *it->second;
        if (p.sendCount == 0) {
            consider(paced);
            break; // every later packet is unsent as well
        }
        TimeMs due = p.lastSendMs + kRetransmitFactor * rttMs_;
        // A packet of the held front-loss report gets its mark a third of the round trip after
        // its last send, in the same send step that resends it.
        const bool reported = frontReportHeld_ && p.sendCount > 0 && p.lastSendMs <= frontReportMs_ &&
                              static_cast<uint64_t>(it->first) <= static_cast<uint64_t>(frontReportBase_) + kFrontSpan;
        if (p.fastRetransmit || reported) {
            due = std::min(due, p.lastSendMs + rttMs_ / kFastRetransmitDivisor);
        }
        consider(std::max(due, paced));
    }
    if (receivedSinceSend_ == 1 && peerWindow_ > 0) {
        consider(lastArrivalMs_ + peerRttMs_ / peerWindow_);
    }
    consider(lastAckSentMs_ + static_cast<TimeMs>(kAckIdleMs));
    return next;
}

void TcpUdpProtocol::NewTurn() {
    datagramActivity_ = false;
    sentPacket_ = false;
}

// True after an orderly close, when the closing time limit has run out, or after 12 seconds
// without a well-formed datagram. The last two apply even with data still unacknowledged, so a
// vanished peer cannot hold the loop. Pure acknowledgements refresh lastArrivalMs_ too, which lets
// an idle connection live on.
bool TcpUdpProtocol::LoopShouldEnd(TimeMs nowMs) const {
    // Control packets may stay unacknowledged at the end, but not one that data follows: the
    // peer delivers in order and would hold that data back for good.
    if (closing_ && dataPacketsInSendMap_ == 0 && outOfOrder_.empty() &&
        (sendMap_.empty() || sendMap_.begin()->first > lastDataSequence_)) {
        return true;
    }
    if (closingReferenceSet_ && nowMs > closingReferenceMs_ + kClosingLimitMs) {
        return true;
    }
    return nowMs > lastArrivalMs_ + kSilenceLimitMs;
}

} // namespace nodaralib::tcpudp
