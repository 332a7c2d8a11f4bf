// Packet framing: every message on a connection is an 18-byte head and a body.
//
//   offset 0   head type: 1 plain, 2 bytes 1..17 scrambled with RC4 under the head key
//   offset 1   "QXTL"
//   offset 5   CRC-32 (big-endian) of head bytes 9..17 as they stood before the length
//              was written, then of the body
//   offset 9   packet kind (TLPacketKind)
//   offset 10  body length, unsigned 64-bit big-endian
//
// The client sends type 1 and accepts 1 and 2. A receiver does not verify the outer
// checksum: each section of a call carries its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "tidelink/tlbuffer.h"
#include "tidelink/tlsocketio.h"

constexpr size_t kTLPacketHeadSize = 18;

enum TLPacketKind : uint8_t {
  kTLPacketHello = 1,
  kTLPacketKeyOffer = 2,
  kTLPacketSessionRequest = 3,
  kTLPacketSessionAnswer = 4,
  kTLPacketCall = 5,
  kTLPacketCallWithBuffer = 6,
  kTLPacketHeartbeat = 10,
};

// Bodies larger than this fail the connection like a bad head.
constexpr uint64_t kTLDefaultMaxBodyLength = 256ull << 20;

enum : int {
  kTLPacketOk = 0,
  kTLPacketSocketFailed = -2,
  kTLPacketNeedMore = -9,  // not enough bytes yet (or too short to hold a head)
  kTLPacketBad = -10,      // not a valid packet: the connection is broken
  kTLPacketNoMemory = -14,
};

// One piece of an outgoing body. An owned piece is freed (free()) by its packet; a
// borrowed one points into memory the sender keeps alive until the send returns.
struct TLBufferPiece {
  uint8_t* data = nullptr;
  uint64_t length = 0;
  bool owned = false;
};

// An outgoing packet: head in wire form plus the body as ordered pieces.
class TLSendPacket {
 public:
  TLSendPacket() = default;
  ~TLSendPacket() { Release(); }
  TLSendPacket(TLSendPacket&& other) noexcept;
  TLSendPacket& operator=(TLSendPacket&& other) noexcept;
  TLSendPacket(const TLSendPacket&) = delete;
  TLSendPacket& operator=(const TLSendPacket&) = delete;

  void AddOwned(TLBuffer data, uint64_t length);
  void AddBorrowed(const uint8_t* data, uint64_t length);
  // Frees every owned piece and empties the list.
  void Release();
  uint64_t BodyLength() const;

  bool sealed = false;
  std::vector<TLBufferPiece> pieces;
  uint8_t head[kTLPacketHeadSize] = {};
};

// A head in host form.
struct TLPacketHead {
  uint8_t type = 0;
  uint8_t magic[4] = {};
  uint32_t checksum = 0;
  uint8_t kind = 0;
  uint64_t body_length = 0;
};

// One packet cut out of the stream; it owns its body (null for an empty body).
struct TLRecvPacket {
  TLSocket socket = kTLInvalidSocket;
  TLPacketHead head;
  TLBuffer body;
  uint64_t body_length = 0;
};

// Reference-counted base of objects shared between the receive thread and workers.
class TLRefParam {
 public:
  virtual ~TLRefParam() = default;
  void AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
  // Drops one reference; the last one deletes the object.
  void Release() {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

 private:
  std::atomic<int> refs_{1};
};

// Ties together the packets cut from one receive buffer; the worker that finishes
// the last of them frees the buffer and the info (PacketDone).
class TLRecvPacketsInfo : public TLRefParam {
 public:
  TLRecvPacketsInfo(TLSocket socket, int packets, TLBuffer buffer)
      : socket_(socket), pending_(packets), buffer_(std::move(buffer)) {}
  TLSocket Socket() const { return socket_; }
  // One packet of the batch is done. Returns true when it was the last one; the
  // caller's reference is gone either way.
  bool PacketDone();

 private:
  TLSocket socket_;
  std::atomic<int> pending_;
  TLBuffer buffer_;
};

// Where framing warnings go (none by default: the lines are then not even built).
using TLFrameLogSink = void (*)(int level, const std::string& line);
void TLSetFrameLogSink(TLFrameLogSink sink);

// RC4 under the head key over head bytes 1..17 (scrambling and descrambling alike).
void TLScrambleHead(uint8_t* head);

// Writes length bytes in chunks of at most 64 KiB, sleeping 5 ms doubling to 10,240 ms
// while the sink would block and shutting it down after that. Returns the bytes
// written, -1 for a null or empty buffer, -2 when the sink failed.
int64_t TLSendAll(TLByteSink& sink, const uint8_t* data, uint64_t length);

class TLPacketEncodeExtraHead {
 public:
  explicit TLPacketEncodeExtraHead(uint64_t max_body_length = kTLDefaultMaxBodyLength)
      : max_body_(max_body_length) {}
  virtual ~TLPacketEncodeExtraHead() = default;

  // Copies and descrambles the head at raw, checks it, adds 18 to consumed. The raw
  // bytes stay untouched.
  virtual int DecodeHead(TLSocket socket, const uint8_t* raw, uint64_t available, TLPacketHead& head,
                         uint64_t& consumed) const;
  // Validates the head at raw in place (a type-2 head is descrambled once and marked
  // type 1) and reports its body length: 0 when head and body are all there, -9 when
  // more bytes are needed, -10 for a bad head.
  virtual int CheckHead(TLSocket socket, uint8_t* raw, uint64_t available, uint64_t& body_length) const;
  // Cuts every complete packet out of buffer[consumed, available) (buffered mode).
  virtual int GetPackets(TLSocket socket, uint8_t* buffer, uint64_t available, uint64_t& consumed,
                         std::vector<TLRecvPacket>& packets) const;
  // Writes type, magic and kind into a packet's head.
  virtual int InitHead(uint8_t head_type, uint8_t kind, TLSendPacket& packet) const;
  // Seals the packet and writes it to the non-blocking socket: 0, or -2.
  virtual int SendPacket(TLSocket socket, TLSendPacket& packet) const;

  // SendPacket over any sink.
  int SendPacketTo(TLByteSink& sink, TLSendPacket& packet) const;

  // Completes the head once: checksum, body length, scrambling of a type-2 head.
  static void Seal(TLSendPacket& packet);

  uint64_t MaxBodyLength() const { return max_body_; }

 private:
  uint64_t max_body_;
};

// The direct receive mode: reads a head into its own buffer, then the body into a
// buffer allocated once at its announced size. The receive thread asks where to read
// (ReadArea), reads, and reports how much arrived (Commit).
class TLDirectCutter {
 public:
  TLDirectCutter(const TLPacketEncodeExtraHead& codec, TLSocket socket) : codec_(codec), socket_(socket) {}

  // Where the next read goes and at most how many bytes it may take.
  uint8_t* ReadArea(uint64_t& wanted);
  // Accounts n bytes read into the area; complete packets are appended to out.
  // Returns 0, -10 for a bad head (fail the connection) or -14 when the body cannot
  // be allocated. After an error the cutter starts over with a new head.
  int Commit(uint64_t n, std::vector<TLRecvPacket>& out);
  // Commits a chunk of stream bytes in one go (tools and tests).
  int Feed(const uint8_t* data, uint64_t length, std::vector<TLRecvPacket>& out);
  void Reset();

 private:
  const TLPacketEncodeExtraHead& codec_;
  TLSocket socket_;
  uint8_t head_[kTLPacketHeadSize] = {};
  uint64_t head_fill_ = 0;
  uint64_t expected_ = 0;  // body length; 0 while a head is read
  TLBuffer body_;
  uint64_t body_fill_ = 0;
  uint64_t body_capacity_ = 0;
};
