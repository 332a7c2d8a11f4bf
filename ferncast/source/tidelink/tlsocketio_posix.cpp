/*
 * Makes one send per call through a non-blocking socket and reports a partial count, would-block
 * or failure. Retrying and pausing through SleepMs are left to the caller.
 */
#include "tidelink/tlsocketio.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <sys/socket.h>

TLSendResult TLSocketSink::Send(const uint8_t* data, size_t length) {
  for (;;) {
    const ssize_t n = ::send(static_cast<int>(socket_), data, length, MSG_NOSIGNAL);
    // A partial count is reported as kSent. Only EINTR is retried here.
    if (n >= 0) return {TLSendStatus::kSent, static_cast<size_t>(n)};
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {TLSendStatus::kWouldBlock, 0};
    return {TLSendStatus::kFailed, 0};
  }
}

void TLSocketSink::ShutdownBoth() { ::shutdown(static_cast<int>(socket_), SHUT_RDWR); }

void TLSocketSink::SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
