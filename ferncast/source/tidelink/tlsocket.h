// Stream sockets for the transport, the test peers and the tools: the few operations the
// portable code needs, implemented in tlsocket_posix.cpp and tlsocket_win.cpp. Every
// socket handed out here is non-blocking.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tidelink/tlsocketio.h"

// Result of a receive.
enum : int64_t {
  kTLRecvClosed = 0,       // the peer closed the connection
  kTLRecvWouldBlock = -1,  // nothing to read now
  kTLRecvFailed = -2,      // any other error
};

// Starts the socket library once per process (version 2.2 on Windows): 0 or -1.
int TLSockStartup();

// A new non-blocking stream socket (IPv6 when asked), or kTLInvalidSocket.
TLSocket TLSockCreate(bool ipv6);

// Connects a socket made by TLSockCreate to a literal address, waiting at most
// timeout_s seconds for a non-blocking connect. Returns 0; -1 when the address cannot
// be parsed, the connect fails or times out; -3 when the socket met itself (its local
// address and port equal the remote ones).
int TLSockConnect(TLSocket socket, const std::string& host, int port, bool ipv6, int timeout_s);

void TLSockSetNoDelay(TLSocket socket, bool on);
void TLSockClose(TLSocket socket);
void TLSockShutdown(TLSocket socket);

// Waits up to timeout_ms for any of the sockets to become readable; ready gets those
// that are. Returns the number ready (0 on time-out), or -1 when the wait failed.
int TLSockWaitReadable(const std::vector<TLSocket>& sockets, int timeout_ms, std::vector<TLSocket>& ready);

// Receives at most length bytes: the count, or kTLRecvClosed / kTLRecvWouldBlock / kTLRecvFailed.
int64_t TLSockRecv(TLSocket socket, uint8_t* data, uint64_t length);

// Sends all bytes, waiting while the socket would block (servers and tools): 0 or -1.
int TLSockSendAll(TLSocket socket, const uint8_t* data, uint64_t length);

// A listening socket on host:port (port 0 picks one; bound_port tells which), or
// kTLInvalidSocket.
TLSocket TLSockListen(const std::string& host, int port, int& bound_port);

// Accepts one connection, waiting up to timeout_ms: the new non-blocking socket, or
// kTLInvalidSocket on time-out or failure.
TLSocket TLSockAccept(TLSocket listener, int timeout_ms);

// The remote address of a connected socket as text, or empty.
std::string TLSockPeerAddress(TLSocket socket);
