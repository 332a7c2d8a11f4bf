// Socket-library start-up, host-name resolution and the local end of a connected socket.
#pragma once

#include <cstdint>
#include <vector>

#include "hstring.h"

namespace HNet {

// Starts the socket library once per process, asking for version 2.2. Returns 0, or -1
// when the library does not offer 2.2; later calls return 0 at once. (Nothing to start
// on POSIX: always 0.)
int StartSockets();

// Fills vt_ips with the dotted IPv4 addresses of a host name and returns 0, or -1 when
// nothing was found. The DNS is asked for A records, first bypassing the resolver cache,
// then allowing it; when both fail the standard resolver is asked, so that names such as
// "localhost" and hosts-file entries still resolve. An empty name resolves this machine's
// own host name through the standard resolver.
int ResolveHostName(const HString& str_name, std::vector<HString>& vt_ips);

// The local address of a connected socket (a SOCKET on Windows, a descriptor on POSIX):
// 0 with the address as text and the port, or -1. IPv4 is dotted text, IPv6 the full
// eight-group form.
int GetSocketLocalAddress(uintptr_t socket, HString& str_ip, int& i_port);

}  // namespace HNet
