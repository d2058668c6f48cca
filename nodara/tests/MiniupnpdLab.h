#pragma once

#include <string>

namespace nodaratest {

// The router part of a NetLab script: namespace "gw" with its LAN side n0 (10.0.0.0/24) and its
// WAN side w0 already linked, the nftables chains that miniupnpd fills, and miniupnpd itself
// with UPnP (port 5000) and NAT-PMP. `postrouting` is appended to the router's own
// postrouting chain (a masquerade, for instance).
inline std::string MiniupnpdRouter(const std::string& postrouting = "") {
    return R"(forward gw
on gw nft -f - <<NFT
table inet filter {
  chain forward { type filter hook forward priority 0; policy accept; jump miniupnpd; }
  chain miniupnpd { }
  chain prerouting { type nat hook prerouting priority -100; policy accept; jump prerouting_miniupnpd; }
  chain postrouting { type nat hook postrouting priority 100; policy accept; jump postrouting_miniupnpd; )" +
           postrouting + R"( }
  chain prerouting_miniupnpd { }
  chain postrouting_miniupnpd { }
}
NFT
cat > $LAB/miniupnpd.conf <<CONF
ext_ifname=w0
listening_ip=n0
http_port=5000
enable_natpmp=yes
enable_upnp=yes
secure_mode=no
force_igd_desc_v1=yes
system_uptime=yes
uuid=3d3cec3a-8cf0-11e0-98ee-001a6bd2d07b
allow 1024-65535 10.0.0.0/24 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
CONF
start gw miniupnpd miniupnpd -d -f $LAB/miniupnpd.conf -P $LAB/miniupnpd.pid
wait_tcp gw 5000
wait_udp gw 5351
)";
}

} // namespace nodaratest
