// Winsock stream sockets.
#define FD_SETSIZE 1024
#include "tidelink/tlsocket.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstring>

#include "hnetsock.h"

namespace {

SOCKET Sock(TLSocket s) { return static_cast<SOCKET>(s); }

// FIONBIO with a non-zero value switches the socket to non-blocking mode.
bool SetNonBlocking(SOCKET s) {
  u_long on = 1;
  return ::ioctlsocket(s, FIONBIO, &on) == 0;
}

bool MakeAddress(const std::string& host, int port, bool ipv6, sockaddr_storage& address, int& length) {
  // Zeroing first leaves unused fields and the IPv6 scope id at zero. As in the POSIX version,
  // only the low 16 bits of port are kept.
  std::memset(&address, 0, sizeof address);
  if (ipv6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&address);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(static_cast<u_short>(port));
    if (::inet_pton(AF_INET6, host.c_str(), &a->sin6_addr) != 1) return false;
    length = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&address);
    a->sin_family = AF_INET;
    a->sin_port = htons(static_cast<u_short>(port));
    if (::inet_pton(AF_INET, host.c_str(), &a->sin_addr) != 1) return false;
    length = sizeof *a;
  }
  return true;
}

// Ports and addresses are compared in network byte order. Any family other than AF_INET is read as
// IPv6.
bool SameEnd(const sockaddr_storage& a, const sockaddr_storage& b) {
  if (a.ss_family != b.ss_family) return false;
  if (a.ss_family == AF_INET) {
    auto* x = reinterpret_cast<const sockaddr_in*>(&a);
    auto* y = reinterpret_cast<const sockaddr_in*>(&b);
    return x->sin_port == y->sin_port && x->sin_addr.s_addr == y->sin_addr.s_addr;
  }
  auto* x = reinterpret_cast<const sockaddr_in6*>(&a);
  auto* y = reinterpret_cast<const sockaddr_in6*>(&b);
  return x->sin6_port == y->sin6_port && std::memcmp(&x->sin6_addr, &y->sin6_addr, sizeof x->sin6_addr) == 0;
}

// Waits on one socket with select. For a write wait the socket is also placed in the error set,
// because Winsock reports a failed non-blocking connect there rather than as writable. That
// failure then returns false at once instead of waiting out the timeout.
bool WaitOne(SOCKET s, bool write, int timeout_ms) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  fd_set errors;
  FD_ZERO(&errors);
  FD_SET(s, &errors);
  // Splits milliseconds into seconds and microseconds; for example, 2500 ms becomes {2, 500000}.
  timeval tv{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  // Winsock ignores select's first argument.
  const int r = ::select(0, write ? nullptr : &set, write ? &set : nullptr, write ? &errors : nullptr, &tv);
  // True only when the socket is in the set that was asked for; a hit in the error set alone gives
  // false.
  return r > 0 && FD_ISSET(s, &set);
}

}  // namespace

// TLSockCreate and TLSockListen call this before each new socket and fail when it does not return
// 0.
int TLSockStartup() { return HNet::StartSockets(); }

TLSocket TLSockCreate(bool ipv6) {
  if (TLSockStartup() != 0) return kTLInvalidSocket;
  const SOCKET s = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return kTLInvalidSocket;
  if (!SetNonBlocking(s)) {
    ::closesocket(s);
    return kTLInvalidSocket;
  }
  return static_cast<TLSocket>(s);
}

int TLSockConnect(TLSocket socket, const std::string& host, int port, bool ipv6, int timeout_s) {
  sockaddr_storage remote;
  int length = 0;
  if (!MakeAddress(host, port, ipv6, remote, length)) return -1;
  if (::connect(Sock(socket), reinterpret_cast<sockaddr*>(&remote), length) != 0) {
    // WSAEWOULDBLOCK is the normal reply of a non-blocking connect; any other error ends the
    // attempt.
    if (::WSAGetLastError() != WSAEWOULDBLOCK) return -1;
    // A timeout of 0 or less gives a zero timeval, so select returns at once and an unfinished
    // connect fails.
    if (!WaitOne(Sock(socket), true, timeout_s > 0 ? timeout_s * 1000 : 0)) return -1;
    int error = 0;
    int size = sizeof error;
    // Becoming writable only means the attempt has finished; SO_ERROR tells whether it succeeded.
    if (::getsockopt(Sock(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0 || error != 0)
      return -1;
  }
  sockaddr_storage local;
  int local_length = sizeof local;
  // Equal local and remote ends mean the connection reached the socket itself.
  if (::getsockname(Sock(socket), reinterpret_cast<sockaddr*>(&local), &local_length) == 0 && SameEnd(local, remote))
    return -3;
  return 0;
}

void TLSockSetNoDelay(TLSocket socket, bool on) {
  BOOL v = on ? TRUE : FALSE;
  ::setsockopt(Sock(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&v), sizeof v);
}

void TLSockClose(TLSocket socket) {
  if (socket != kTLInvalidSocket) ::closesocket(Sock(socket));
}

void TLSockShutdown(TLSocket socket) {
  if (socket != kTLInvalidSocket) ::shutdown(Sock(socket), SD_BOTH);
}

// A Winsock fd_set holds at most FD_SETSIZE sockets, which is 1024 here; FD_SET ignores any beyond
// that.
int TLSockWaitReadable(const std::vector<TLSocket>& sockets, int timeout_ms, std::vector<TLSocket>& ready) {
  ready.clear();
  fd_set set;
  FD_ZERO(&set);
  for (TLSocket s : sockets) FD_SET(Sock(s), &set);
  timeval tv{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  // Winsock's select fails with WSAEINVAL when the set is empty, so an empty sockets list returns
  // -1.
  const int r = ::select(0, &set, nullptr, nullptr, &tv);
  if (r == SOCKET_ERROR) return -1;
  for (TLSocket s : sockets)
    if (FD_ISSET(Sock(s), &set)) ready.push_back(s);
  return static_cast<int>(ready.size());
}

int64_t TLSockRecv(TLSocket socket, uint8_t* data, uint64_t length) {
  // Winsock's recv takes an int count, so one read is limited to 2^31-1 bytes.
  if (length > 0x7FFFFFFF) length = 0x7FFFFFFF;
  const int n = ::recv(Sock(socket), reinterpret_cast<char*>(data), static_cast<int>(length), 0);
  if (n > 0) return n;
  if (n == 0) return kTLRecvClosed;
  // A Winsock recv is not retried on interruption; any error other than would-block is reported as
  // a failure.
  return ::WSAGetLastError() == WSAEWOULDBLOCK ? kTLRecvWouldBlock : kTLRecvFailed;
}

int TLSockSendAll(TLSocket socket, const uint8_t* data, uint64_t length) {
  while (length > 0) {
    // Sends at most 1 MiB (0x100000 bytes) per call, so the count fits in an int. For example, 3
    // MiB needs at least three sends.
    const int chunk = length > 0x100000 ? 0x100000 : static_cast<int>(length);
    const int n = ::send(Sock(socket), reinterpret_cast<const char*>(data), chunk, 0);
    if (n > 0) {
      data += n;
      length -= static_cast<uint64_t>(n);
      continue;
    }
    if (n == SOCKET_ERROR && ::WSAGetLastError() == WSAEWOULDBLOCK) {
      // Each stall may wait 10 s. On -1, part of the data may already have been sent.
      if (!WaitOne(Sock(socket), true, 10000)) return -1;
      continue;
    }
    return -1;
  }
  return 0;
}

TLSocket TLSockListen(const std::string& host, int port, int& bound_port) {
  bound_port = 0;
  if (TLSockStartup() != 0) return kTLInvalidSocket;
  // A colon marks an IPv6 literal; any other host is parsed as IPv4.
  const bool ipv6 = host.find(':') != std::string::npos;
  sockaddr_storage address;
  int length = 0;
  if (!MakeAddress(host, port, ipv6, address, length)) return kTLInvalidSocket;
  const SOCKET s = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return kTLInvalidSocket;
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(s, 64) != 0 || !SetNonBlocking(s)) {
    ::closesocket(s);
    return kTLInvalidSocket;
  }
  sockaddr_storage bound;
  int bound_length = sizeof bound;
  // Reads back the port chosen when port was 0. bound_port stays 0 if getsockname fails.
  if (::getsockname(s, reinterpret_cast<sockaddr*>(&bound), &bound_length) == 0)
    bound_port = ntohs(bound.ss_family == AF_INET ? reinterpret_cast<sockaddr_in*>(&bound)->sin_port
                                                  : reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
  return static_cast<TLSocket>(s);
}

TLSocket TLSockAccept(TLSocket listener, int timeout_ms) {
  if (!WaitOne(Sock(listener), false, timeout_ms)) return kTLInvalidSocket;
  const SOCKET s = ::accept(Sock(listener), nullptr, nullptr);
  if (s == INVALID_SOCKET) return kTLInvalidSocket;
  // Non-blocking mode is set explicitly, so every socket handed out is non-blocking, as the header
  // promises.
  if (!SetNonBlocking(s)) {
    ::closesocket(s);
    return kTLInvalidSocket;
  }
  return static_cast<TLSocket>(s);
}

std::string TLSockPeerAddress(TLSocket socket) {
  sockaddr_storage a;
  int length = sizeof a;
  if (::getpeername(Sock(socket), reinterpret_cast<sockaddr*>(&a), &length) != 0) return {};
  // INET6_ADDRSTRLEN also fits IPv4 text. Zero-filling makes a failed conversion return an empty
  // string.
  char text[INET6_ADDRSTRLEN] = {};
  if (a.ss_family == AF_INET)
    ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&a)->sin_addr, text, sizeof text);
  else
    ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&a)->sin6_addr, text, sizeof text);
  return text;
}
