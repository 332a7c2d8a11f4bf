// POSIX stream sockets.
#include "tidelink/tlsocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int Fd(TLSocket s) { return static_cast<int>(s); }

// Reads the current flags and adds O_NONBLOCK, so other flags on the descriptor are kept. Returns
// false when either fcntl call fails.
bool SetNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL, 0);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Fills address from a literal; false when it cannot be parsed.
bool MakeAddress(const std::string& host, int port, bool ipv6, sockaddr_storage& address, socklen_t& length) {
  // Zeroing first leaves the unused tail of the storage, and the IPv6 flow info and scope id, at
  // zero.
  std::memset(&address, 0, sizeof address);
  if (ipv6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&address);
    a->sin6_family = AF_INET6;
    // Only the low 16 bits of port are kept; for example, 70000 becomes 4464.
    a->sin6_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET6, host.c_str(), &a->sin6_addr) != 1) return false;
    length = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&address);
    a->sin_family = AF_INET;
    a->sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, host.c_str(), &a->sin_addr) != 1) return false;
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

}  // namespace

int TLSockStartup() { return 0; }

TLSocket TLSockCreate(bool ipv6) {
  // SOCK_CLOEXEC keeps the descriptor from leaking into programs started with exec.
  const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return kTLInvalidSocket;
  if (!SetNonBlocking(fd)) {
    ::close(fd);
    return kTLInvalidSocket;
  }
  return fd;
}

int TLSockConnect(TLSocket socket, const std::string& host, int port, bool ipv6, int timeout_s) {
  sockaddr_storage remote;
  socklen_t length = 0;
  if (!MakeAddress(host, port, ipv6, remote, length)) return -1;
  if (::connect(Fd(socket), reinterpret_cast<sockaddr*>(&remote), length) != 0) {
    // EINPROGRESS is the normal reply of a non-blocking connect; any other error ends the attempt.
    if (errno != EINPROGRESS && errno != EAGAIN) return -1;
    pollfd p{Fd(socket), POLLOUT, 0};
    int r;
    do {
      // A timeout of 0 or less polls for 0 ms, so an unfinished connect fails at once. An EINTR
      // restarts the wait with the full timeout.
      r = ::poll(&p, 1, timeout_s > 0 ? timeout_s * 1000 : 0);
    } while (r < 0 && errno == EINTR);
    if (r <= 0) return -1;
    int error = 0;
    socklen_t size = sizeof error;
    // Becoming writable only means the attempt has finished; SO_ERROR tells whether it succeeded.
    if (::getsockopt(Fd(socket), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return -1;
  }
  sockaddr_storage local;
  socklen_t local_length = sizeof local;
  // The kernel may pick the target port as the source port when connecting to a free local port,
  // and TCP then joins the socket to itself. Equal local and remote ends reveal this case.
  if (::getsockname(Fd(socket), reinterpret_cast<sockaddr*>(&local), &local_length) == 0 && SameEnd(local, remote))
    return -3;
  return 0;
}

void TLSockSetNoDelay(TLSocket socket, bool on) {
  int v = on ? 1 : 0;
  ::setsockopt(Fd(socket), IPPROTO_TCP, TCP_NODELAY, &v, sizeof v);
}

void TLSockClose(TLSocket socket) {
  // Handles equal to kTLInvalidSocket are ignored.
  if (socket != kTLInvalidSocket) ::close(Fd(socket));
}

void TLSockShutdown(TLSocket socket) {
  if (socket != kTLInvalidSocket) ::shutdown(Fd(socket), SHUT_RDWR);
}

int TLSockWaitReadable(const std::vector<TLSocket>& sockets, int timeout_ms, std::vector<TLSocket>& ready) {
  ready.clear();
  std::vector<pollfd> fds;
  fds.reserve(sockets.size());
  for (TLSocket s : sockets) fds.push_back({Fd(s), POLLIN, 0});
  const int r = ::poll(fds.data(), fds.size(), timeout_ms);
  // An interrupted wait is reported as a time-out, with ready left empty, so callers simply wait
  // again.
  if (r < 0) return errno == EINTR ? 0 : -1;
  for (const pollfd& p : fds)
    if (p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) ready.push_back(p.fd);
  return static_cast<int>(ready.size());
}

int64_t TLSockRecv(TLSocket socket, uint8_t* data, uint64_t length) {
  // Limits one read to 2^31-1 bytes; a 4 GiB buffer is filled over several calls.
  if (length > 0x7FFFFFFF) length = 0x7FFFFFFF;
  for (;;) {
    const ssize_t n = ::recv(Fd(socket), data, static_cast<size_t>(length), 0);
    if (n > 0) return n;
    if (n == 0) return kTLRecvClosed;
    if (errno == EINTR) continue;
    return (errno == EAGAIN || errno == EWOULDBLOCK) ? kTLRecvWouldBlock : kTLRecvFailed;
  }
}

int TLSockSendAll(TLSocket socket, const uint8_t* data, uint64_t length) {
  while (length > 0) {
    // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE.
    const ssize_t n = ::send(Fd(socket), data, static_cast<size_t>(length), MSG_NOSIGNAL);
    if (n > 0) {
      data += n;
      length -= static_cast<uint64_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{Fd(socket), POLLOUT, 0};
      // Each stall may wait 10 s, and the whole send has no overall limit while bytes keep moving.
      // On -1, part of the data may already have gone out.
      if (::poll(&p, 1, 10000) <= 0) return -1;
      continue;
    }
    return -1;
  }
  return 0;
}

TLSocket TLSockListen(const std::string& host, int port, int& bound_port) {
  bound_port = 0;
  // A colon marks an IPv6 literal, such as "::1"; any other host is parsed as IPv4.
  const bool ipv6 = host.find(':') != std::string::npos;
  sockaddr_storage address;
  socklen_t length = 0;
  if (!MakeAddress(host, port, ipv6, address, length)) return kTLInvalidSocket;
  const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return kTLInvalidSocket;
  // SO_REUSEADDR lets a restarted server bind a port that still has connections in TIME_WAIT.
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 64) != 0 ||
      !SetNonBlocking(fd)) {
    ::close(fd);
    return kTLInvalidSocket;
  }
  sockaddr_storage bound;
  socklen_t bound_length = sizeof bound;
  // Reads back the port the kernel chose when port was 0. bound_port stays 0 if getsockname fails.
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &bound_length) == 0)
    bound_port = ntohs(bound.ss_family == AF_INET ? reinterpret_cast<sockaddr_in*>(&bound)->sin_port
                                                  : reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
  return fd;
}

TLSocket TLSockAccept(TLSocket listener, int timeout_ms) {
  pollfd p{Fd(listener), POLLIN, 0};
  // A time-out and a poll failure both give kTLInvalidSocket.
  if (::poll(&p, 1, timeout_ms) <= 0) return kTLInvalidSocket;
  // accept4 makes the new socket non-blocking and close-on-exec in one call.
  const int fd = ::accept4(Fd(listener), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  return fd < 0 ? kTLInvalidSocket : fd;
}

std::string TLSockPeerAddress(TLSocket socket) {
  sockaddr_storage a;
  socklen_t length = sizeof a;
  if (::getpeername(Fd(socket), reinterpret_cast<sockaddr*>(&a), &length) != 0) return {};
  // INET6_ADDRSTRLEN also fits any IPv4 text. Zero-filling makes a failed inet_ntop return an
  // empty string.
  char text[INET6_ADDRSTRLEN] = {};
  if (a.ss_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&a)->sin_addr, text, sizeof text);
  else
    inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&a)->sin6_addr, text, sizeof text);
  return text;
}
