/*
 * Frames packets as an 18-byte head plus a body. Sending fills a TLSendPacket with pieces, Seal
 * completes its head once, and SendPacketTo writes it through TLSendAll, which chunks and backs
 * off while the sink would block. Receiving works two ways: GetPackets cuts complete packets from
 * a buffered span, and TLDirectCutter reads a head, then a body allocated at the announced size.
 * Both rely on CheckHead descrambling a type-2 head in place before DecodeHead copies its fields
 * out.
 */
#include "tidelink/tlpacketencodeextrahead.h"

#include <algorithm>
#include <cstring>

#include "tidelink/tlcrypto.h"
#include "tidelink/tlsettings.h"

namespace {

constexpr uint8_t kMagic[4] = {'Q', 'X', 'T', 'L'};
constexpr uint64_t kSendChunk = 65536;
// The delay doubles from 5 ms, and one past 10,240 ms ends the send, so a sink that never takes a
// byte sees 12 sleeps (5 … 10,240) before the shutdown.
constexpr uint32_t kFirstDelayMs = 5;
constexpr uint32_t kLastDelayMs = 10240;

// Atomic so the receive thread can load the pointer while TLSetFrameLogSink stores it on another
// thread.
std::atomic<TLFrameLogSink> g_log_sink{nullptr};

}  // namespace

void TLSetFrameLogSink(TLFrameLogSink sink) { g_log_sink.store(sink); }

void TLScrambleHead(uint8_t* head) {
  // Byte 0 stays readable so the receiver can tell whether to descramble; RC4 is its own inverse,
  // so this one call both scrambles and descrambles.
  TLRc4Apply(TLGetFrameworkKeys().head_key, head + 1, kTLPacketHeadSize - 1);
}

// ------------------------------------------------------------------ packets

TLSendPacket::TLSendPacket(TLSendPacket&& other) noexcept
    : sealed(other.sealed), pieces(std::move(other.pieces)) {
  std::memcpy(head, other.head, sizeof head);
  // Clearing the source ensures its destructor frees none of the owned pieces that moved here.
  other.pieces.clear();
}

TLSendPacket& TLSendPacket::operator=(TLSendPacket&& other) noexcept {
  if (this != &other) {
    Release();
    sealed = other.sealed;
    pieces = std::move(other.pieces);
    other.pieces.clear();
    std::memcpy(head, other.head, sizeof head);
  }
  return *this;
}

void TLSendPacket::AddOwned(TLBuffer data, uint64_t length) {
  pieces.push_back({data.release(), length, true});
}

void TLSendPacket::AddBorrowed(const uint8_t* data, uint64_t length) {
  pieces.push_back({const_cast<uint8_t*>(data), length, false});
}

void TLSendPacket::Release() {
  for (TLBufferPiece& p : pieces)
    if (p.owned && p.data) std::free(p.data);
  pieces.clear();
}

uint64_t TLSendPacket::BodyLength() const {
  uint64_t n = 0;
  for (const TLBufferPiece& p : pieces) n += p.length;
  return n;
}

bool TLRecvPacketsInfo::PacketDone() {
  // fetch_sub returns the count before the decrement, so 1 means this call finished the batch:
  // with 2 packets the first call gives false, the second true.
  const bool last = pending_.fetch_sub(1, std::memory_order_acq_rel) == 1;
  if (last) buffer_.reset();
  // Release may delete this object, so the result is kept in a local and no member is read
  // afterwards.
  Release();
  return last;
}

// ------------------------------------------------------------------ sending

int64_t TLSendAll(TLByteSink& sink, const uint8_t* data, uint64_t length) {
  // Returns before any Send call, so -1 never touches the sink.
  if (!data || length == 0) return -1;
  uint32_t delay = kFirstDelayMs;
  uint64_t written = 0;
  while (written < length) {
    if (delay > kLastDelayMs) {
      sink.ShutdownBoth();
      break;
    }
    const uint64_t chunk = std::min(kSendChunk, length - written);
    const TLSendResult r = sink.Send(data + written, static_cast<size_t>(chunk));
    if (r.status == TLSendStatus::kFailed) return -2;
    if (r.status == TLSendStatus::kSent && r.sent > 0) {
      written += std::min<uint64_t>(r.sent, chunk);
      delay = kFirstDelayMs;
    } else {
      sink.SleepMs(delay);
      delay *= 2;
    }
  }
  // After a shutdown this is a partial count; callers compare it with length to detect the
  // failure.
  return static_cast<int64_t>(written);
}

void TLPacketEncodeExtraHead::Seal(TLSendPacket& packet) {
  // A second pass would hash any later pieces and scramble an already scrambled head, which RC4
  // would undo.
  if (packet.sealed) return;
  packet.sealed = true;
  TLCrc32Running crc;
  // The length field is still zero here (the head starts zeroed and InitHead does not write it),
  // so the checksum covers the kind byte and eight zero bytes.
  crc.Update(packet.head + 9, 9);  // kind and length field as they stand (zero length)
  uint64_t total = 0;
  for (const TLBufferPiece& p : packet.pieces) {
    crc.Update(p.data, p.length);
    total += p.length;
  }
  TLPutU32(packet.head + 5, crc.Value());
  TLPutU64(packet.head + 10, total);
  // Scrambling comes last, so checksum and length are scrambled along with the rest of bytes
  // 1..17.
  if (packet.head[0] == 2) TLScrambleHead(packet.head);
}

int TLPacketEncodeExtraHead::InitHead(uint8_t head_type, uint8_t kind, TLSendPacket& packet) const {
  packet.head[0] = head_type;
  std::memcpy(packet.head + 1, kMagic, 4);
  packet.head[9] = kind;
  return 0;
}

int TLPacketEncodeExtraHead::SendPacketTo(TLByteSink& sink, TLSendPacket& packet) const {
  Seal(packet);
  // A small packet goes out in one write: separate small writes would wait for the
  // peer's delayed acknowledgement on a socket without TCP_NODELAY.
  constexpr uint64_t kGather = 16384;
  const uint64_t total = kTLPacketHeadSize + packet.BodyLength();
  // A packet with no pieces takes the piecewise path below, which then sends the head alone.
  bool gather = !packet.pieces.empty() && total <= kGather;
  for (const TLBufferPiece& p : packet.pieces) gather = gather && p.length > 0;  // the loop refuses empty pieces
  if (gather) {
    uint8_t gathered[kGather];
    std::memcpy(gathered, packet.head, kTLPacketHeadSize);
    uint64_t at = kTLPacketHeadSize;
    for (const TLBufferPiece& p : packet.pieces) {
      if (p.length) std::memcpy(gathered + at, p.data, static_cast<size_t>(p.length));
      at += p.length;
    }
    // Anything short of the full total, including a shutdown after back-off, counts as a socket
    // failure.
    return TLSendAll(sink, gathered, total) == static_cast<int64_t>(total) ? kTLPacketOk : kTLPacketSocketFailed;
  }
  if (TLSendAll(sink, packet.head, kTLPacketHeadSize) != int64_t(kTLPacketHeadSize))
    return kTLPacketSocketFailed;
  for (const TLBufferPiece& p : packet.pieces) {
    // A zero-length piece makes TLSendAll return -1, which fails the whole send.
    if (TLSendAll(sink, p.data, p.length) != static_cast<int64_t>(p.length)) return kTLPacketSocketFailed;
  }
  return kTLPacketOk;
}

int TLPacketEncodeExtraHead::SendPacket(TLSocket socket, TLSendPacket& packet) const {
  TLSocketSink sink(socket);
  return SendPacketTo(sink, packet);
}

// ------------------------------------------------------------------ receiving

int TLPacketEncodeExtraHead::CheckHead(TLSocket, uint8_t* raw, uint64_t available,
                                       uint64_t& body_length) const {
  // Zeroed first so a caller sees 0 after a short or bad head.
  body_length = 0;
  if (!raw || available < kTLPacketHeadSize) return kTLPacketNeedMore;
  if (raw[0] == 2) {
    // Descramble once and mark it, so a second look at the same bytes is plain.
    TLScrambleHead(raw);
    // Marking type 1 lets a repeat call on the same bytes, such as GetPackets' DecodeHead right
    // after, read them plain instead of scrambling them again.
    raw[0] = 1;
  } else if (raw[0] != 1) {
    return kTLPacketBad;
  }
  if (std::memcmp(raw + 1, kMagic, 4) != 0) return kTLPacketBad;
  const uint64_t length = TLGetU64(raw + 10);
  // Checked before availability, so an oversized body fails at once instead of waiting for bytes
  // that would be refused.
  if (length > max_body_) return kTLPacketBad;
  body_length = length;
  // available is at least 18 here, so the subtraction cannot wrap; a 5-byte body gives 0 from 23
  // bytes on and -9 for 18 to 22.
  return available - kTLPacketHeadSize >= length ? kTLPacketOk : kTLPacketNeedMore;
}

int TLPacketEncodeExtraHead::DecodeHead(TLSocket, const uint8_t* raw, uint64_t available, TLPacketHead& head,
                                        uint64_t& consumed) const {
  if (!raw || available < kTLPacketHeadSize) return kTLPacketNeedMore;
  uint8_t copy[kTLPacketHeadSize];
  std::memcpy(copy, raw, sizeof copy);
  // Only the copy is descrambled, so raw stays as it came and the call can be repeated.
  if (copy[0] == 2) TLScrambleHead(copy);
  else if (copy[0] != 1) return kTLPacketBad;
  if (std::memcmp(copy + 1, kMagic, 4) != 0) return kTLPacketBad;
  head.type = copy[0];
  std::memcpy(head.magic, copy + 1, 4);
  head.checksum = TLGetU32(copy + 5);
  head.kind = copy[9];
  head.body_length = TLGetU64(copy + 10);
  if (head.body_length > max_body_) return kTLPacketBad;
  consumed += kTLPacketHeadSize;
  return kTLPacketOk;
}

int TLPacketEncodeExtraHead::GetPackets(TLSocket socket, uint8_t* buffer, uint64_t available,
                                        uint64_t& consumed, std::vector<TLRecvPacket>& packets) const {
  uint64_t last_size = 0;
  while (consumed < available) {
    const uint64_t left = available - consumed;
    // Exactly 18 bytes also stop the loop, so a trailing empty-body packet is cut only once a
    // further byte arrives.
    if (left <= kTLPacketHeadSize) break;  // a head alone waits for more data
    uint8_t* at = buffer + consumed;
    uint64_t body_length = 0;
    const int r = CheckHead(socket, at, left, body_length);
    if (r == kTLPacketNeedMore) break;
    if (r != kTLPacketOk) {
      // The line is built only when a sink is set; last_size is the body length of the previous
      // good packet, 0 if there was none.
      if (TLFrameLogSink sink = g_log_sink.load()) {
        sink(2, "socket s:" + std::to_string(socket) + " get packets error,i_packet_size:" +
                    std::to_string(last_size) + ",i_len:" + std::to_string(available) +
                    "i_dealed:" + std::to_string(consumed));
      }
      return kTLPacketBad;
    }
    TLRecvPacket packet;
    packet.socket = socket;
    uint64_t unused = 0;
    // Its result goes unchecked because CheckHead has just accepted and descrambled these same
    // bytes.
    DecodeHead(socket, at, left, packet.head, unused);
    if (body_length) {
      packet.body = TLCopyBytes(at + kTLPacketHeadSize, body_length);
      if (!packet.body) return kTLPacketBad;
    }
    packet.body_length = body_length;
    packets.push_back(std::move(packet));
    consumed += kTLPacketHeadSize + body_length;
    last_size = body_length;
  }
  return consumed >= available ? kTLPacketOk : kTLPacketNeedMore;
}

// ------------------------------------------------------------------ direct mode

uint8_t* TLDirectCutter::ReadArea(uint64_t& wanted) {
  // expected_ 0 means the head is still being read; in the body state at least one byte is always
  // missing, so wanted is never 0.
  if (expected_ == 0) {
    wanted = kTLPacketHeadSize - head_fill_;
    return head_ + head_fill_;
  }
  wanted = expected_ - body_fill_;
  return body_.get() + body_fill_;
}

void TLDirectCutter::Reset() {
  head_fill_ = 0;
  expected_ = 0;
  body_.reset();
  body_fill_ = body_capacity_ = 0;
}

int TLDirectCutter::Commit(uint64_t n, std::vector<TLRecvPacket>& out) {
  if (expected_ == 0) {
    head_fill_ += std::min<uint64_t>(n, kTLPacketHeadSize - head_fill_);
    if (head_fill_ < kTLPacketHeadSize) return kTLPacketOk;
    uint64_t body_length = 0;
    // With exactly 18 bytes a head announcing a body returns -9, which is expected here; only -10
    // is an error.
    if (codec_.CheckHead(socket_, head_, kTLPacketHeadSize, body_length) == kTLPacketBad) {
      Reset();
      return kTLPacketBad;
    }
    // An empty-body packet is complete with its head; expected_ stays 0, so the next bytes start a
    // new head.
    if (body_length == 0) {
      TLRecvPacket packet;
      packet.socket = socket_;
      uint64_t unused = 0;
      codec_.DecodeHead(socket_, head_, kTLPacketHeadSize, packet.head, unused);
      head_fill_ = 0;
      out.push_back(std::move(packet));
      return kTLPacketOk;
    }
    // Reset zeroes body_capacity_ after every packet because the body moves into the packet, so
    // each body is a fresh allocation (realloc on a null pointer allocates).
    if (body_capacity_ < body_length) {
      // Sized once, at the announced length, keeping what it holds.
      void* p = std::realloc(body_.get(), static_cast<size_t>(body_length));
      if (!p) {
        Reset();
        return kTLPacketNoMemory;
      }
      (void)body_.release();
      body_.reset(static_cast<uint8_t*>(p));
      body_capacity_ = body_length;
    }
    expected_ = body_length;
    return kTLPacketOk;
  }
  body_fill_ += std::min(n, expected_ - body_fill_);
  if (body_fill_ < expected_) return kTLPacketOk;
  TLRecvPacket packet;
  packet.socket = socket_;
  uint64_t unused = 0;
  codec_.DecodeHead(socket_, head_, kTLPacketHeadSize, packet.head, unused);
  packet.body = std::move(body_);
  packet.body_length = expected_;
  Reset();
  out.push_back(std::move(packet));
  return kTLPacketOk;
}

int TLDirectCutter::Feed(const uint8_t* data, uint64_t length, std::vector<TLRecvPacket>& out) {
  while (length > 0) {
    uint64_t wanted = 0;
    uint8_t* area = ReadArea(wanted);
    const uint64_t n = std::min(wanted, length);
    std::memcpy(area, data, static_cast<size_t>(n));
    data += n;
    length -= n;
    // After an error the cutter has already reset itself, and the rest of the chunk is dropped.
    if (int r = Commit(n, out); r != kTLPacketOk) return r;
  }
  return kTLPacketOk;
}
