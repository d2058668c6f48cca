/*
 * Checks a received frame against its own length word, then passes pointers into it to the client
 * handler for its kind. Nothing is copied, so the handlers see the packet's own buffer.
 */
#include "client/hostcomm/PacketDispatch.h"

#include "platform/bytes/LittleEndian.h"
#include "client/hostcomm/CommClient.h"
#include "client/hostcomm/KXCommandProtocol.h"

bool DispatchPacket(CCommClient& client, CCommProtocol* engine, const CKXCommandProtocol& packet) {
    if (!packet.IsComplete() || packet.GetBufferSize() < CKXCommandProtocol::kLengthWordSize) {
        return false;
    }
    const uint32_t length = packet.GetLength();
    // The buffer must really hold the L bytes the length word claims.
    if (length == 0 || packet.GetBufferSize() - CKXCommandProtocol::kLengthWordSize < length) {
        return false;
    }
    const uint8_t* frame = packet.GetBuffer();
    const uint8_t kind = frame[4];
    const uint8_t* body = frame + 5;
    // The length counts the kind byte, and zero was refused above, so this cannot wrap.
    const uint32_t bodyLength = length - 1;

    switch (kind) {
    case PACKET_COMMAND:
        // A command without its code byte carries nothing a handler could read.
        if (bodyLength < 1) {
            return false;
        }
        client.OnReceiveCommand(engine, body, bodyLength);
        return true;
    case PACKET_TWOPART: {
        if (length < 3) {
            return false;
        }
        const uint32_t first = plat::LoadU16(body);
        // Kind and count take 3 bytes: with a length of 10 and a first part of 3, the second part
        // gets 4.
        if (first > length - 3) {
            return false;
        }
        client.OnReceiveTwoPart(engine, body + 2, first, body + 2 + first, length - 3 - first);
        return true;
    }
    case PACKET_RAW: {
        if (length < 5) {
            return false;
        }
        const uint32_t n = plat::LoadU32(body);
        // Subtracting from the checked length avoids the overflow that n + 5 could have.
        if (n > length - 5) {
            return false;
        }
        client.OnReceiveRaw(engine, body + 4, n);
        return true;
    }
    default:
        return false;
    }
}
