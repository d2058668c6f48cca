#pragma once

#include "nodara/types/IPEndPoint.h"

#include <optional>
#include <string_view>

// The rendezvous server the peer-to-peer transport opens its session with,
// read from the "RendezvousServer" setting when the application object is
// made (default "127.0.0.1:10380").
extern nodaralib::IPEndPoint g_RendezvousEndPoint;

// Four decimal address bytes, optionally a colon and a port (10380 when
// left out). Host names are refused: reading a setting never waits for a
// name lookup.
std::optional<nodaralib::IPEndPoint> ParseRendezvousEndPoint(std::string_view text);

// Sets g_RendezvousEndPoint from the setting; a malformed value is logged and
// the default is used.
void LoadRendezvousEndPoint();
