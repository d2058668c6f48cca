#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

namespace nodaralib::tcpudp {

// Where the protocol puts its output: datagrams to the peer and in-order bytes for the local
// application.
class TcpUdpLink {
public:
    virtual ~TcpUdpLink() = default;
    virtual void SendDatagram(std::span<const uint8_t> datagram) = 0;
    virtual void WriteStream(std::span<const uint8_t> bytes) = 0;
};

// The symmetric stream protocol of one emulated TCP connection over a UDP hole: numbered
// packets, selective acknowledgement, retransmission and an adaptive send rate. Neither side
// leads. Socket handling and threads live in TCPUDPEmulation; this class only sees byte
// blocks and datagrams, so one thread (the emulation's) drives it and it takes no lock.
// Times are monotonic milliseconds passed in by the caller, with a fraction: on a fast path a
// round trip lasts well under a millisecond, and whole milliseconds would round the resend
// timers (a few ms) by a third.
class TcpUdpProtocol {
public:
    using TimeMs = double;

    struct Packet {
        TimeMs firstSendMs = 0;
        TimeMs lastSendMs = 0;
        TimeMs lossReportMs = 0;
        uint8_t sendCount = 0;
        bool fastRetransmit = false;
        uint16_t size = 0; // header and payload
        std::vector<uint8_t> bytes;

        bool IsControl() const;
        uint16_t PayloadLength() const;
        const uint8_t* Payload() const;
    };

    struct Sample {
        TimeMs firstSendMs = 0;
        TimeMs lastSendMs = 0;
        TimeMs lossReportMs = 0;
        TimeMs ackMs = 0;
        uint8_t sendCount = 0;
        uint16_t payloadLength = 0;
    };

    enum class DatagramResult {
        PureAck,  // acknowledgement information only
        Packet,   // a data or control packet (delivered, kept or dropped)
        Stop,     // malformed: the caller stops reading this turn
    };

    explicit TcpUdpProtocol(TcpUdpLink& link);
    ~TcpUdpProtocol();
    TcpUdpProtocol(const TcpUdpProtocol&) = delete;
    TcpUdpProtocol& operator=(const TcpUdpProtocol&) = delete;

    // Start values; nowMs counts as the last send, acknowledgement and arrival time.
    void Start(TimeMs nowMs);

    // Largest payload of one packet (packet size minus the header).
    size_t MaxPayload() const { return maxPayload_; }
    // The local stream is read only while fewer packets than the window size are unacknowledged.
    bool SendMapHasRoom() const;
    // The stream bytes that fit into the packets the send map still has room for.
    size_t StreamRoomBytes() const;
    // Cuts a block from the application into packets by the current divisor.
    void QueueStreamBlock(std::span<const uint8_t> block);
    // The application closed its end: marks the stream ended and sends close.
    void EndStream(TimeMs nowMs);
    // Queues the close control packet, once.
    void SendClose(TimeMs nowMs);

    DatagramResult OnDatagram(std::span<const uint8_t> datagram, TimeMs nowMs);
    void StatisticsStep(TimeMs nowMs);
    void SendStep(TimeMs nowMs);
    // Clears both activity flags for the next loop turn.
    void NewTurn();
    bool LoopShouldEnd(TimeMs nowMs) const;
    // The earliest time after nowMs at which a send step has something to do (a resend, a
    // fast-retransmit mark coming due, an acknowledgement), or nowMs + limitMs when nothing is
    // due sooner. The caller sleeps until then unless a socket wakes it.
    TimeMs NextDeadline(TimeMs nowMs, TimeMs limitMs) const;

    bool StreamEnded() const { return streamEnded_; }
    bool Closing() const { return closing_; }
    bool DatagramActivity() const { return datagramActivity_; }
    // A data or control packet left in this turn.
    bool PacketSentThisTurn() const { return sentPacket_; }

    // Read by tests and the statistics log.
    uint32_t LastAssigned() const { return lastAssigned_; }
    uint32_t SendBase() const { return sendBase_; }
    uint32_t LastInOrder() const { return lastInOrder_; }
    uint32_t HighestReceived() const { return highestReceived_; }
    int Window() const { return window_; }
    int PeerWindow() const { return peerWindow_; }
    int Divisor() const { return divisor_; }
    void SetDivisor(int divisor) { divisor_ = divisor; }
    double RoundTripMs() const { return rttMs_; }
    double PeerRoundTripMs() const { return peerRttMs_; }
    uint64_t SendIntervalMs() const { return sendIntervalMs_; }
    double Utilisation() const { return utilisation_; }
    size_t SendMapSize() const { return sendMap_.size(); }
    size_t OutOfOrderSize() const { return outOfOrder_.size(); }
    int PendingControls() const { return pendingControls_; }
    const Packet* SentPacket(uint32_t sequence) const;
    // The acknowledgement base and loss bitmap that the next outgoing datagram carries.
    uint32_t AckBase() const;
    void WriteAckInformation(uint8_t* header) const;

private:
    using PacketMap = std::map<uint32_t, std::unique_ptr<Packet>>;

    std::unique_ptr<Packet> TakePacket();
    void ReturnPacket(std::unique_ptr<Packet> packet);
    void QueuePacket(bool control, std::span<const uint8_t> payload);
    void ProcessAcknowledgement(const uint8_t* header, TimeMs nowMs);
    void Acknowledge(PacketMap::iterator it, TimeMs nowMs);
    void AdvanceSendBase(uint32_t ackBase, const uint8_t* bitmap);
    void Deliver(const uint8_t* payload, uint16_t length, bool control, TimeMs nowMs);
    void SendPureAck(TimeMs nowMs);
    // Writes the acknowledgement information into the packet and sends it.
    void Transmit(Packet& p, TimeMs nowMs);
    void AddSample(const Packet& packet, TimeMs nowMs);
    // Marks the packets of the latest front-loss report whose last send is now more than a
    // third of the round trip ago.
    void MarkFrontLosses(TimeMs nowMs);
    bool FrontLossMarkDue(const Packet& p, uint32_t sequence, TimeMs nowMs) const;
    // How many sequences after B+k (up to B+32 and the last assigned) the bitmap shows arrived.
    int LaterAcknowledged(const uint8_t* bitmap, uint32_t k, uint32_t base) const;

    TcpUdpLink& link_;
    size_t packetSize_;
    size_t maxPayload_;
    int windowLimit_;

    uint32_t lastAssigned_ = 32;
    uint32_t sendBase_ = 32;
    uint32_t lastInOrder_ = 32;
    uint32_t highestReceived_ = 32;
    uint32_t statisticsCheckpoint_ = 32;

    PacketMap sendMap_;
    PacketMap outOfOrder_;
    std::vector<std::unique_ptr<Packet>> pool_;
    size_t dataPacketsInSendMap_ = 0;
    // The sequence of the last data packet queued (32 before the first).
    uint32_t lastDataSequence_ = 32;

    int window_ = 8;
    int peerWindow_ = 8;
    uint64_t sendIntervalMs_ = 20;
    TimeMs lastSendMs_ = 0;
    TimeMs lastAckSentMs_ = 0;
    TimeMs lastArrivalMs_ = 0;
    double rttMs_ = 200;
    double rttBaselineMs_ = 0;
    double peerRttMs_ = 200;
    double previousRetransmitRate_ = 0;
    double utilisation_ = 100;
    int divisor_ = 1;
    uint64_t sendOpportunities_ = 0;
    uint64_t idleOpportunities_ = 0;
    int receivedSinceSend_ = 0;
    int pendingControls_ = 0;

    std::array<Sample, 32> samples_{};
    size_t sampleCount_ = 0;
    size_t nextSample_ = 0;

    bool datagramActivity_ = false;
    bool sentPacket_ = false;
    bool closeSent_ = false;
    bool streamEnded_ = false;
    bool closing_ = false;
    bool closingReferenceSet_ = false;
    TimeMs closingReferenceMs_ = 0;

    // The latest acknowledgement whose losses lay only among B+1 .. B+8: its packets sent before
    // it arrived get the fast-retransmit mark once their last send is a third of the round trip
    // old, also when no further acknowledgement comes (a stalled sender gets none).
    bool frontReportHeld_ = false;
    uint32_t frontReportBase_ = 0;
    TimeMs frontReportMs_ = 0;
};

} // namespace nodaralib::tcpudp
