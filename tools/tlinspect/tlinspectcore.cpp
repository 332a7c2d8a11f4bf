/*
 * Turns a captured byte stream into text. TLInspectStream cuts the bytes into packets with the
 * extra-head codec, writes one summary line per packet, and hands the body to a describer chosen
 * by the packet kind. Hello, key offer and session answer bodies are one header section opened
 * with the session key. Session requests hold an envelope record followed by an identity
 * deciphered with RC4 when a key is given. Calls go through the call decoder, which takes the
 * record type from the call name. Every record is rendered through the record codec registry, and
 * TLInspectParseHex is a separate hex-text front end.
 */
#include "tools/tlinspect/tlinspectcore.h"

#include <cstdio>
#include <memory>

#include "tidelink/tlcallcodec.h"
#include "tidelink/tlcrypto.h"
#include "tidelink/tlpacketencodeextrahead.h"
#include "tidelink_gen/tlrecords.h"

namespace {

std::string Utf8(const HString& s) { return s.ToUtf8(); }

const char* KindName(uint8_t kind) {
  switch (kind) {
    case kTLPacketHello: return "hello";
    case kTLPacketKeyOffer: return "key offer";
    case kTLPacketSessionRequest: return "session request";
    case kTLPacketSessionAnswer: return "session answer";
    case kTLPacketCall: return "call";
    case kTLPacketCallWithBuffer: return "call with buffer";
    case kTLPacketHeartbeat: return "heartbeat";
    default: return "unknown";
  }
}

// Eight uppercase, zero-padded hex digits, for example 0x73279E30 gives "73279E30"; the buffer
// holds those eight plus the terminator.
std::string Hex32(uint32_t v) {
  char b[9];
  std::snprintf(b, sizeof b, "%08X", v);
  return b;
}

// A record archive of a known type as text.
std::string RecordText(std::string_view type, const uint8_t* data, uint64_t length) {
  const TLRecordCodec* codec = TLFindRecordCodec(type);
  // For an unregistered type only the byte count is shown. On a decode error the partial text is
  // still printed, followed by the error code.
  if (!codec) return std::to_string(length) + " bytes of unknown type " + std::string(type);
  HString text;
  const int r = codec->to_text(data, length, text);
  std::string out = std::string(type) + " {" + Utf8(text) + "}";
  if (r != 0) out += " (decode result " + std::to_string(r) + ")";
  return out;
}

// Body of kinds 1, 2 and 4: a header descriptor and one section holding a record.
void DescribeSingleSection(TLRecvPacket& p, const std::string& key, std::string_view type, std::string& out) {
  // This check must come before TLGetHeaderDesc, which reads the descriptor from the start of the
  // body.
  if (p.body_length < kTLHeaderDescSize) {
    out += "  body too short for a section descriptor\n";
    return;
  }
  const TLHeaderSectionDesc d = TLGetHeaderDesc(p.body.get());
  out += "  section: cipher " + std::to_string(d.cipher) + ", length " + std::to_string(d.length) + ", extra " +
         std::to_string(d.extra) + ", crc " + Hex32(d.crc) + "\n";
  // Widening to 64 bits keeps length plus extra from wrapping. The subtraction cannot underflow
  // because of the earlier size check.
  if (uint64_t(d.length) + d.extra > p.body_length - kTLHeaderDescSize) {
    out += "  section runs past the body\n";
    return;
  }
  TLBuffer holder;
  const uint8_t* plain = nullptr;
  const int r = TLOpenHeaderSection(d, p.body.get() + kTLHeaderDescSize, key, holder, plain);
  // A negative result is a failure and 1 means the client may not read the section. Otherwise
  // plain holds d.length bytes of record.
  if (r < 0) out += "  section cannot be opened (" + std::to_string(r) + ")\n";
  else if (r == 1) out += "  section not readable by the client\n";
  else out += "  " + RecordText(type, plain, d.length) + "\n";
}

void DescribeSessionRequest(TLRecvPacket& p, const std::string& key, std::string& out) {
  // A call head is a header descriptor followed directly by a data descriptor; both are read only
  // after this check.
  if (p.body_length < kTLCallHeadSize) {
    out += "  body too short for a call head\n";
    return;
  }
  const TLHeaderSectionDesc h = TLGetHeaderDesc(p.body.get());
  const TLDataSectionDesc d = TLGetDataDesc(p.body.get() + kTLHeaderDescSize);
  const uint64_t left = p.body_length - kTLCallHeadSize;
  // The check is done in two steps so no sum can overflow. For example, with left 100 and h.length
  // 60, a stored length of 50 exceeds the 40 remaining and is rejected.
  if (h.length > left || d.stored > left - h.length) {
    out += "  sections run past the body\n";
    return;
  }
  uint8_t* at = p.body.get() + kTLCallHeadSize;
  out += "  envelope: " + RecordText("TLSessionKeyEnvelope", at, h.length) + "\n";
  at += h.length;
  // Deciphering happens in place, inside the packet body. Without a key the stored bytes are
  // rendered as they are.
  if (!key.empty()) TLRc4Apply(key, at, d.stored);
  out += "  identity: " + RecordText("TLClientIdentity", at, d.stored) + "\n";
}

void DescribeCall(TLRecvPacket& p, const std::string& key, std::string& out) {
  TLCallHeader header;
  std::unique_ptr<TLCallObject> call;
  const int r = TLDecodeCall(p, key, header, call);
  if (r != 0) {
    out += "  call cannot be decoded (" + std::to_string(r) + ")\n";
    return;
  }
  out += "  header: " + Utf8(header.ToText()) + "\n";
  // "Interface.method.Request.Answer[.@buffer]": the data is the request in a call,
  // the answer in an answer.
  std::vector<std::string> parts;
  // The split of "KestoRepeater.getFile.KestoFileReq.KestoCGetFileAns" gives four parts. A request
  // renders part 2 (KestoFileReq) and an answer renders part 3.
  std::string name = header.strCallName;
  for (size_t start = 0;;) {
    const size_t dot = name.find('.', start);
    parts.push_back(name.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  const size_t which = header.bIsRequest ? 2 : 3;
  if (call->request_data.HasData()) {
    // A name with too few parts has no type to decode with, so only the byte count is printed.
    if (parts.size() > which) {
      out += "  data: " + RecordText(parts[which], call->request_data.Data(), call->request_data.Length()) + "\n";
    } else {
      out += "  data: " + std::to_string(call->request_data.Length()) + " bytes\n";
    }
  }
  if (call->request_buffer.HasData()) out += "  buffer: " + std::to_string(call->request_buffer.Length()) + " bytes\n";
}

}  // namespace

bool TLInspectParseHex(std::string_view text, std::vector<uint8_t>& bytes) {
  bytes.clear();
  int high = -1;
  for (char c : text) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else {
      // A separator between two digits of a pair rejects the text, so "0 1" fails.
      if (high >= 0) return false;  // a digit pair split by a separator
      continue;
    }
    if (high < 0) {
      high = v;
    } else {
      bytes.push_back(uint8_t(high << 4 | v));
      high = -1;
    }
  }
  // A leftover single digit means an odd count, so "abc" fails.
  return high < 0;
}

int TLInspectStream(const std::vector<uint8_t>& stream, const std::string& session_key, std::string& text) {
  const TLPacketEncodeExtraHead codec;
  TLDirectCutter cutter(codec, 0);
  std::vector<TLRecvPacket> packets;
  // Feed returns the packets it could cut before any failure; a nonzero result means a bad packet
  // head.
  const int r = cutter.Feed(stream.data(), stream.size(), packets);
  uint64_t offset = 0;
  int n = 0;
  for (TLRecvPacket& p : packets) {
    text += "packet " + std::to_string(++n) + " at " + std::to_string(offset) + ": type " +
            std::to_string(p.head.type) + ", kind " + std::to_string(p.head.kind) + " (" + KindName(p.head.kind) +
            "), body " + std::to_string(p.body_length) + ", crc " + Hex32(p.head.checksum) + "\n";
    // After each packet, offset is where the next one starts. In the test, the call follows an
    // empty heartbeat at 18.
    offset += kTLPacketHeadSize + p.body_length;
    switch (p.head.kind) {
      case kTLPacketHello: DescribeSingleSection(p, session_key, "TLHelloRecord", text); break;
      case kTLPacketKeyOffer: DescribeSingleSection(p, session_key, "TLKeyOfferRecord", text); break;
      case kTLPacketSessionRequest: DescribeSessionRequest(p, session_key, text); break;
      case kTLPacketSessionAnswer: DescribeSingleSection(p, session_key, "TLSessionParams", text); break;
      case kTLPacketCall:
      case kTLPacketCallWithBuffer: DescribeCall(p, session_key, text); break;
      default: break;
    }
  }
  // The break is reported at the end of the last good packet.
  if (r != 0) {
    text += "stream broken at " + std::to_string(offset) + ": bad packet head (" + std::to_string(r) + ")\n";
    return kTLPacketBad;
  }
  // Trailing bytes too short for a whole packet are only noted and do not change the result.
  if (offset < stream.size()) {
    text += "incomplete packet at " + std::to_string(offset) + ": " + std::to_string(stream.size() - offset) +
            " bytes\n";
  }
  return 0;
}
