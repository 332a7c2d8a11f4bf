/*
 * Makes one Winsock send per call and reports the count, would-block or failure. Resending the
 * rest is left to the caller.
 */
#include "tidelink/tlsocketio.h"

#include <winsock2.h>
#include <windows.h>

TLSendResult TLSocketSink::Send(const uint8_t* data, size_t length) {
  // send takes an int count, so one call passes at most 2^31-1 bytes.
  const int chunk = length > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(length);
  const int n = ::send(static_cast<SOCKET>(socket_), reinterpret_cast<const char*>(data), chunk, 0);
  if (n != SOCKET_ERROR) return {TLSendStatus::kSent, static_cast<size_t>(n)};
  if (::WSAGetLastError() == WSAEWOULDBLOCK) return {TLSendStatus::kWouldBlock, 0};
  return {TLSendStatus::kFailed, 0};
}

void TLSocketSink::ShutdownBoth() { ::shutdown(static_cast<SOCKET>(socket_), SD_BOTH); }

void TLSocketSink::SleepMs(uint32_t ms) { ::Sleep(ms); }
