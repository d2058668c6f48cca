#pragma once

class CCommClient;
class CCommProtocol;
class CKXCommandProtocol;

// Hands a complete received packet to the client by its kind byte:
// kind 1 -> OnReceiveCommand(body, L - 1), kind 0 -> OnReceiveTwoPart,
// kind 2 -> OnReceiveRaw. Returns false when the packet is dropped instead:
// incomplete, any other kind, or too short for its kind's fixed fields or
// claiming more bytes than the frame holds (no handler ever reads past the
// frame).
bool DispatchPacket(CCommClient& client, CCommProtocol* engine, const CKXCommandProtocol& packet);
