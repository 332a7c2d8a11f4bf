/*
 * Turns a call header plus its data and buffer sections into a sealed call packet, and turns a
 * received call packet back into a header and a call object. On the sending side,
 * TLResolveCiphers, through TLChooseCipher, settles each section's cipher code first. TLEncodeCall
 * then adds a zeroed descriptor head, the archived header and each data section as packet pieces,
 * and fills the descriptors inside the head after that piece already belongs to the packet. On the
 * receiving side, TLDecodeCall reads the same descriptors and checks that every section lies
 * inside the body. It then deciphers the sections in place and checks their CRC-32 before it
 * builds a TLCallObject. Both directions share the session key: SM4 uses its first 16 bytes with
 * the framework's fixed IV, and RC4 is given the whole string.
 */
#include "tidelink/tlcallcodec.h"

#include <cstring>

#include "tidelink/tlcrypto.h"
#include "tidelink/tlsettings.h"

// Big-endian layout of the 10-byte descriptor: cipher at 0, length at 1..4, extra at 5, CRC at
// 6..9; at must point to 10 writable bytes.
void TLPutHeaderDesc(uint8_t* at, const TLHeaderSectionDesc& d) {
  at[0] = d.cipher;
  TLPutU32(at + 1, d.length);
  at[5] = d.extra;
  TLPutU32(at + 6, d.crc);
}

// Values are not checked here; TLDecodeCall bounds them against the body and TLOpenHeaderSection
// checks cipher and CRC.
TLHeaderSectionDesc TLGetHeaderDesc(const uint8_t* at) {
  TLHeaderSectionDesc d;
  d.cipher = at[0];
  d.length = TLGetU32(at + 1);
  d.extra = at[5];
  d.crc = TLGetU32(at + 6);
  return d;
}

// Layout of the 23-byte descriptor: cipher 0, compress 1, original 2..9, stored 10..17, padding
// 18, CRC 19..22, the offsets the tests write into.
void TLPutDataDesc(uint8_t* at, const TLDataSectionDesc& d) {
  at[0] = d.cipher;
  at[1] = d.compress;
  TLPutU64(at + 2, d.original);
  TLPutU64(at + 10, d.stored);
  at[18] = d.padding;
  TLPutU32(at + 19, d.crc);
}

// Values are not checked here; TLDecodeCall bounds stored and padding against the body before any
// section is opened.
TLDataSectionDesc TLGetDataDesc(const uint8_t* at) {
  TLDataSectionDesc d;
  d.cipher = at[0];
  d.compress = at[1];
  d.original = TLGetU64(at + 2);
  d.stored = TLGetU64(at + 10);
  d.padding = at[18];
  d.crc = TLGetU32(at + 19);
  return d;
}

// A shorter key is zero-filled and a longer one is cut: "abc" gives those 3 bytes plus 13 zeros,
// and a 20-byte key loses its last 4.
void TLSm4KeyOf(const std::string& session_key, uint8_t key[16]) {
  std::memset(key, 0, 16);
  std::memcpy(key, session_key.data(), session_key.size() < 16 ? session_key.size() : 16);
}

// ------------------------------------------------------------------ cipher choice

int32_t TLChooseCipher(const TLSection& section, int32_t default_cipher, const TLCallSession& session) {
  // The order matters: pieces win even over a forced cipher because EncodeDataSection sends pieces
  // as borrowed raw bytes, and a forced cipher applies even without a session id.
  if (!section.pieces.empty()) return kTLCipherPlain;
  if (session.forced) return session.forced_cipher;
  if (!session.has_session_id) return kTLCipherPlain;
  // -1 means unset, so own -1 with default 13 gives 13, while own 12 gives 12.
  return section.cipher == -1 ? default_cipher : section.cipher;
}

// Only the pair of sections travelling in this direction is touched; the other pair keeps its -1
// codes.
void TLResolveCiphers(TLCallObject& call, bool is_request, const TLCallSession& session) {
  TLSection& data = is_request ? call.request_data : call.answer_data;
  TLSection& buffer = is_request ? call.request_buffer : call.answer_buffer;
  // default_ciphers is ordered request data, request buffer, answer data, answer buffer, so
  // answers start at index 2.
  const int first = is_request ? 0 : 2;
  data.cipher = TLChooseCipher(data, session.default_ciphers[first], session);
  buffer.cipher = TLChooseCipher(buffer, session.default_ciphers[first + 1], session);
  // Unset compression resolves to no packing; EncodeDataSection packs only when compress is
  // exactly 1.
  if (data.compress == -1) data.compress = 0;
  if (buffer.compress == -1) buffer.compress = 0;
}

// ------------------------------------------------------------------ encoding

namespace {

// Encodes one data section: fills its descriptor and appends its pieces.
int EncodeDataSection(const TLSection& section, const std::string& session_key, uint8_t* desc_at,
                      TLSendPacket& packet) {
  // d starts zeroed, so a pieces section keeps cipher 0, padding 0 and CRC 0, and that CRC tells
  // the decoder to skip its check.
  TLDataSectionDesc d;
  if (!section.pieces.empty()) {
    // Pieces go as they are: never packed, never enciphered, not checked.
    for (const TLPieceRef& p : section.pieces) {
      // Zero-length pieces add nothing to original and are not handed to the packet.
      d.original += p.length;
      if (p.length) packet.AddBorrowed(p.data, p.length);
    }
    d.stored = d.original;
    TLPutDataDesc(desc_at, d);
    return 0;
  }
  // A still-negative code is sent plain, so a section never passed through TLResolveCiphers still
  // encodes.
  const int32_t cipher = section.cipher < 0 ? kTLCipherPlain : section.cipher;
  const bool pack = section.compress == 1;
  // Only plain, SM4 and RC4 can be produced here; SM2, QXAC1 or any other code gives kTLCallBad.
  if (cipher != kTLCipherPlain && cipher != kTLCipherSm4 && cipher != kTLCipherRc4) return kTLCallBad;
  // A cipher without a key would go out readable under a descriptor that says otherwise.
  if (cipher != kTLCipherPlain && session_key.empty()) return kTLCallBad;
  d.cipher = static_cast<uint8_t>(cipher);
  d.compress = pack ? 1 : 0;
  // The CRC covers the original bytes, before packing and enciphering, which is what
  // TLOpenDataSection recomputes after deciphering and unpacking.
  d.original = d.stored = section.Length();
  d.crc = TLCrc32(section.Data(), section.Length());
  // With no packing and no cipher the packet points into the caller's buffer, so that buffer has
  // to stay alive until the packet is sent.
  if (cipher == kTLCipherPlain && !pack) {
    packet.AddBorrowed(section.Data(), section.Length());  // straight from the caller's buffer
    TLPutDataDesc(desc_at, d);
    return 0;
  }
  TLBuffer work;
  uint64_t length = 0;
  // A negative packer code is passed through; a positive one becomes kTLCallBad.
  if (pack) {
    if (int r = TLHzip2Pack(section.Data(), section.Length(), work, length); r != 0) return r < 0 ? r : kTLCallBad;
  } else {
    length = section.Length();
  }
  // stored is recorded before padding, and the wire length is stored + padding.
  d.stored = length;
  if (cipher == kTLCipherSm4) {
    // Zero padding up to a 16-byte multiple: length 33 gives (16 - 1) % 16 = 15, total 48; length
    // 32 gives (16 - 0) % 16 = 0, not 16.
    d.padding = static_cast<uint8_t>((16 - length % 16) % 16);
    TLBuffer padded = TLAlloc(length + d.padding);
    if (!padded) return kTLCallNoMemory;
    // The source is the packer's output when packing, otherwise the caller's bytes, so SM4 always
    // enciphers a copy and never the caller's buffer.
    std::memcpy(padded.get(), pack ? work.get() : section.Data(), static_cast<size_t>(length));
    std::memset(padded.get() + length, 0, d.padding);
    work = std::move(padded);
    length += d.padding;
    uint8_t key[16];
    TLSm4KeyOf(session_key, key);
    // Enciphers the padded copy in place with the key from TLSm4KeyOf and the framework IV.
    if (TLSm4CbcEncrypt(key, TLGetFrameworkKeys().sm4_iv.data(), work.get(), length) != 0) return kTLCallBad;
  } else {
    // Unpacked RC4 data needs an owned copy because RC4 works in place and the caller's buffer
    // must not change; packed data already has one.
    if (!pack) {
      work = TLCopyBytes(section.Data(), length);
      if (!work) return kTLCallNoMemory;
    }
    // Plain packed data skips this and goes out as the packer's output.
    if (cipher == kTLCipherRc4) TLRc4Apply(session_key, work.get(), length);
  }
  // length includes any SM4 padding, so the piece holds exactly the wire bytes.
  packet.AddOwned(std::move(work), length);
  TLPutDataDesc(desc_at, d);
  return 0;
}

}  // namespace

// Pieces are added in the order head, header archive, data, buffer. head_at keeps the head's
// address after ownership passes to the packet, so the data and buffer descriptors are written
// into it once their sections are encoded.
int TLEncodeCall(const TLCallHeader& header, const std::string& session_key, TLCallObject* call,
                 TLSendPacket& packet) {
  static const TLPacketEncodeExtraHead codec;
  // Drops whatever the packet held, so a reused packet starts empty.
  packet.Release();
  const bool request = header.bIsRequest;
  TLSection* data = call ? (request ? &call->request_data : &call->answer_data) : nullptr;
  TLSection* buffer = call ? (request ? &call->request_buffer : &call->answer_buffer) : nullptr;
  // The 56-byte head and kind 6 are used only when the buffer section has data; otherwise the head
  // is 33 bytes and the kind is 5.
  const bool with_buffer = buffer && buffer->HasData();
  codec.InitHead(1, with_buffer ? kTLPacketCallWithBuffer : kTLPacketCall, packet);

  TLBuffer archive;
  uint64_t archive_length = 0;
  // A failing archive maps to -14 for memory and to -10 otherwise.
  if (int r = header.Encode(archive, archive_length); r < 0) return r == kTLArcNoMemory ? kTLCallNoMemory : kTLCallBad;
  TLHeaderSectionDesc hd;
  hd.length = static_cast<uint32_t>(archive_length);
  // The CRC is taken over the plain archive before RC4, so the receiver checks it after
  // deciphering.
  hd.crc = TLCrc32(archive.get(), archive_length);
  // The header is enciphered whenever a session key exists, whatever the data sections chose;
  // extra stays 0 because RC4 keeps the length.
  if (!session_key.empty()) {
    hd.cipher = kTLCipherRc4;
    TLRc4Apply(session_key, archive.get(), archive_length);
  }

  const size_t head_size = with_buffer ? kTLCallHeadSizeWithBuffer : kTLCallHeadSize;
  TLBuffer head = TLAlloc(head_size);
  if (!head) return kTLCallNoMemory;
  // Zeroed so that an absent data section leaves an all-zero descriptor, which TLOpenDataSection
  // reads as an empty section.
  std::memset(head.get(), 0, head_size);
  TLPutHeaderDesc(head.get(), hd);
  uint8_t* head_at = head.get();
  packet.AddOwned(std::move(head), head_size);
  packet.AddOwned(std::move(archive), archive_length);

  // The data descriptor sits right after the 10-byte header descriptor.
  if (data && data->HasData()) {
    if (int r = EncodeDataSection(*data, session_key, head_at + kTLHeaderDescSize, packet); r != 0) {
      // A failed section releases every piece added so far and leaves the packet empty, as the
      // missing-key test expects.
      packet.Release();
      return r;
    }
  }
  if (with_buffer) {
    // The buffer descriptor follows at offset 33, after the header and data descriptors.
    if (int r = EncodeDataSection(*buffer, session_key, head_at + kTLCallHeadSize, packet); r != 0) {
      packet.Release();
      return r;
    }
  }
  // sealed is cleared so Seal works on the final pieces; afterwards the tests expect sealed to be
  // true and the head's u64 at offset 10 to equal BodyLength().
  packet.sealed = false;
  TLPacketEncodeExtraHead::Seal(packet);
  return 0;
}

// ------------------------------------------------------------------ decoding

int TLOpenHeaderSection(const TLHeaderSectionDesc& desc, uint8_t* bytes, const std::string& session_key,
                        TLBuffer& holder, const uint8_t*& plain) {
  // Computed in 64 bits so that a length of 0xFFFFFFFF plus 255 extra bytes cannot wrap.
  const uint64_t wire = uint64_t(desc.length) + desc.extra;
  // plain points at the bytes in place by default; only SM2 redirects it into holder.
  plain = bytes;
  switch (desc.cipher) {
    case kTLCipherPlain:
      return 0;  // taken as it is
    // Codes 2, 3, 11 and 14 return 1 with no CRC check and plain left on the undecoded bytes;
    // TLDecodeCall then skips decoding the header.
    case 2:
    case kTLCipherQxac1:
    case 11:
    case 14:
      return 1;  // not for the client to read
    case kTLCipherSm2:
      // SM2 reads all wire bytes into holder and expects desc.length plain bytes back.
      if (TLSm2Decrypt(TLGetFrameworkKeys().sm2_private_key_hex, bytes, wire, desc.length, holder) != 0)
        return kTLCallBad;
      plain = holder.get();
      break;
    case kTLCipherSm4: {
      // CBC needs whole 16-byte blocks, and zero bytes are refused as well.
      if (wire == 0 || wire % 16 != 0) return kTLCallBad;
      uint8_t key[16];
      TLSm4KeyOf(session_key, key);
      // Deciphers in place over the padded wire length; the CRC below covers only the first length
      // bytes, so padding is ignored.
      if (TLSm4CbcDecrypt(key, TLGetFrameworkKeys().sm4_iv.data(), bytes, wire) != 0) return kTLCallBad;
      break;
    }
    case kTLCipherRc4:
      // RC4 keeps the length, so only length bytes are deciphered; TLDecodeCall has already forced
      // extra to 0 for RC4.
      TLRc4Apply(session_key, bytes, desc.length);
      break;
    default:
      return kTLCallBad;
  }
  // Each decoded cipher ends with this check, so a wrong session key shows up here as kTLCallBad.
  if (TLCrc32(plain, desc.length) != desc.crc) return kTLCallBad;
  return 0;
}

int TLOpenDataSection(const TLDataSectionDesc& desc, uint8_t* bytes, const std::string& session_key,
                      TLSection& out) {
  // Cleared first so that every failure leaves out empty.
  out.Clear();
  // The all-zero descriptor that the encoder leaves for an absent section yields an empty section
  // without looking at cipher or CRC.
  if (desc.stored == 0 && desc.padding == 0) return 0;  // empty section
  const uint64_t wire = desc.stored + desc.padding;
  switch (desc.cipher) {
    case kTLCipherPlain:
      break;
    case kTLCipherRc4:
      // Only stored bytes are deciphered; TLDecodeCall has already zeroed padding for RC4.
      TLRc4Apply(session_key, bytes, desc.stored);
      break;
    case kTLCipherSm4: {
      // The padded length must be whole blocks: stored 33 with padding 0 fails, and stored 33 with
      // padding 15 passes.
      if (wire % 16 != 0) return kTLCallBad;
      uint8_t key[16];
      TLSm4KeyOf(session_key, key);
      if (TLSm4CbcDecrypt(key, TLGetFrameworkKeys().sm4_iv.data(), bytes, wire) != 0) return kTLCallBad;
      break;
    }
    default:
      return kTLCallBad;
  }
  // Checked before either branch allocates original bytes.
  if (desc.original > kTLMaxSectionLength) return kTLCallBad;
  TLBuffer result;
  uint64_t length = 0;
  if (desc.compress == 1) {
    // The container states its original size: it must be the descriptor's, so a small
    // section cannot make the receiver allocate more than that.
    if (desc.stored < 18 || std::memcmp(bytes, "HZIP2", 5) != 0 || TLGetU64(bytes + 5) != desc.original)
      return kTLCallBad;
    // Even when the container's stated size matches, the unpacker's actual output must still equal
    // original.
    if (TLHzip2Unpack(bytes, desc.stored, result, length) != 0 || length != desc.original) return kTLCallBad;
  } else {
    // original may be less than stored, and the tail is then dropped; more than stored is refused.
    if (desc.original > desc.stored) return kTLCallBad;
    result = TLCopyBytes(bytes, desc.original);
    if (!result) return kTLCallBad;
    length = desc.original;
  }
  // A CRC of 0 turns the check off, as in pieces sections; any other value must match the result.
  if (desc.crc != 0 && TLCrc32(result.get(), length) != desc.crc) return kTLCallBad;
  // out takes ownership, so the section does not point into the packet body.
  out.SetOwned(std::move(result), length);
  return 0;
}

namespace {

// Widens byte by byte with no UTF-8 decoding: 0x41 becomes u'A', but a two-byte UTF-8 character
// becomes two units.
HString WideOfNarrow(const std::string& s) {
  std::u16string out;
  out.reserve(s.size());
  for (char c : s) out.push_back(char16_t(static_cast<uint8_t>(c)));
  return HString(std::move(out));
}

}  // namespace

// call is reset first and assigned only at the end, so every failure leaves it null.
int TLDecodeCall(TLRecvPacket& packet, const std::string& session_key, TLCallHeader& header,
                 std::unique_ptr<TLCallObject>& call) {
  call.reset();
  header.Reset();
  const uint8_t kind = packet.head.kind;
  // Only kinds 5 and 6 are calls; anything else, such as a heartbeat, is refused.
  if (kind != kTLPacketCall && kind != kTLPacketCallWithBuffer) return kTLCallBad;
  const uint64_t head_size = kind == kTLPacketCallWithBuffer ? kTLCallHeadSizeWithBuffer : kTLCallHeadSize;
  const uint64_t body_length = packet.body_length;
  uint8_t* body = packet.body.get();
  // The body must at least hold the descriptor head, 33 bytes for kind 5 or 56 for kind 6, before
  // any descriptor is read.
  if (!body || body_length < head_size) return kTLCallBad;

  TLHeaderSectionDesc hd = TLGetHeaderDesc(body);
  TLDataSectionDesc dd = TLGetDataDesc(body + kTLHeaderDescSize);
  TLDataSectionDesc bd;
  // For kind 5, bd stays all-zero, so its bounds check passes trivially and no buffer is opened.
  if (kind == kTLPacketCallWithBuffer) bd = TLGetDataDesc(body + kTLCallHeadSize);
  // RC4 adds no bytes, so any extra or padding sent with RC4 is ignored instead of being counted
  // in the layout.
  if (hd.cipher == kTLCipherRc4) hd.extra = 0;
  if (dd.cipher == kTLCipherRc4) dd.padding = 0;
  if (bd.cipher == kTLCipherRc4) bd.padding = 0;

  // Every section must lie inside the body (lengths checked one by one: no overflow).
  uint64_t left = body_length - head_size;
  // Example: body 100, head 33, header length 50, extra 0 leaves 67 and then 17; data stored 17
  // with padding 0 fits, but stored 18 fails.
  const uint64_t header_wire = uint64_t(hd.length) + hd.extra;
  if (header_wire > left) return kTLCallBad;
  left -= header_wire;
  // padding is compared with left - stored, which cannot underflow once stored <= left; adding
  // stored + padding could wrap for stored near 2^64.
  if (dd.stored > left || dd.padding > left - dd.stored) return kTLCallBad;
  left -= dd.stored + dd.padding;
  // Bytes after the last section are tolerated; only an overrun is refused.
  if (bd.stored > left || bd.padding > left - bd.stored) return kTLCallBad;

  uint8_t* at = body + head_size;
  TLBuffer holder;
  const uint8_t* plain = nullptr;
  // Deciphers in place, so the packet body itself is changed.
  const int opened = TLOpenHeaderSection(hd, at, session_key, holder, plain);
  if (opened < 0) return kTLCallBad;
  // A result of 1 leaves header at its reset value and the call still goes on.
  if (opened == 0 && header.Decode(plain, hd.length) < 0) return kTLCallBad;
  // Steps over the wire size, extra bytes included.
  at += header_wire;

  // With an unread header the call id and name are empty strings.
  auto object = std::make_unique<TLCallObject>(WideOfNarrow(header.strCallId));
  object->call_name = WideOfNarrow(header.strCallName);
  // The data section always goes into request_data, even when the packet carries an answer.
  if (TLOpenDataSection(dd, at, session_key, object->request_data) != 0) return kTLCallBad;
  at += dd.stored + dd.padding;
  if (kind == kTLPacketCallWithBuffer &&
      TLOpenDataSection(bd, at, session_key, object->request_buffer) != 0)
    return kTLCallBad;
  // Assigned only after every section has opened.
  call = std::move(object);
  return 0;
}
