/*
 * Converts between text and form A values. Encoding turns UTF-16 text into UTF-8 bytes, enciphers
 * them with RC4 under the key bytes, and writes them as base64url after "HB-" with a closing
 * padding digit. Decoding checks the prefix, digit and length, rebuilds the bytes four characters
 * at a time, deciphers them and reads UTF-8 back. The key-text variants only pass the key text
 * through HEncodedValueKey. Every rejection returns an empty HString, so a failed decode looks
 * like an empty text.
 */
#include "hvalueforma.h"

#include <cstdint>
#include <vector>

#include "hencodedkey.h"
#include "hrc4.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Inverse of kAlphabet: -1 marks any character outside base64url, including "+", "/" and "=".
int ValueOf(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c - u'A';
  if (c >= u'a' && c <= u'z') return c - u'a' + 26;
  if (c >= u'0' && c <= u'9') return c - u'0' + 52;
  if (c == u'-') return 62;
  if (c == u'_') return 63;
  return -1;
}

// UTF-8 up to the first zero byte; stops at the first invalid or four-byte sequence.
// Three-byte sequences in the surrogate range are taken as the surrogate units.
HString DecodeUtf8(const std::vector<uint8_t>& bytes) {
  std::u16string out;
  size_t i = 0;
  while (i < bytes.size() && bytes[i] != 0) {
    const uint8_t b0 = bytes[i];
    // True when byte k past the lead exists and is a 10xxxxxx continuation byte; a sequence cut
    // off by the end of the buffer fails here.
    const auto cont = [&](size_t k) { return i + k < bytes.size() && (bytes[i + k] & 0xC0) == 0x80; };
    if (b0 < 0x80) {
      out += char16_t(b0);
      i += 1;
    } else if ((b0 & 0xE0) == 0xC0 && cont(1)) {
      const char16_t u = char16_t(((b0 & 0x1F) << 6) | (bytes[i + 1] & 0x3F));
      if (u < 0x80) break;  // overlong
      out += u;
      i += 2;
    } else if ((b0 & 0xF0) == 0xE0 && cont(1) && cont(2)) {
      const char16_t u = char16_t(((b0 & 0x0F) << 12) | ((bytes[i + 1] & 0x3F) << 6) | (bytes[i + 2] & 0x3F));
      if (u < 0x800) break;  // overlong
      out += u;
      i += 3;
    } else {
      break;
    }
  }
  return HString(std::move(out));
}

std::string EncodeUtf8(const HString& text) {
  std::string out;
  for (const char16_t u : text.view()) {
    if (u < 0x80) {
      out += char(u);
    } else if (u < 0x800) {
      out += char(0xC0 | (u >> 6));
      out += char(0x80 | (u & 0x3F));
    } else {
      out += char(0xE0 | (u >> 12));
      out += char(0x80 | ((u >> 6) & 0x3F));
      out += char(0x80 | (u & 0x3F));
    }
  }
  return out;
}

}  // namespace

HString HDecodeFormAWithKey(const HString& text, std::string_view keyBytes) {
  const std::u16string_view t = text.view();
  if (t.size() <= 5 || !text.StartsWith(HString(u"HB-"))) return HString();
  const char16_t last = t.back();
  if (last < u'0' || last > u'2') return HString();
  const size_t pad = size_t(last - u'0');
  const std::u16string_view body = t.substr(3, t.size() - 4);
  // Example: "HB-OJo1" has the 3-character body "OJo" and pad 1, which makes one full group of 4.
  // A 1-character body could only pass with pad 3, which the digit test already refuses.
  if ((body.size() + pad) % 4 != 0) return HString();

  std::vector<uint8_t> bytes;
  bytes.reserve((body.size() + pad) / 4 * 3);
  for (size_t g = 0; g < body.size(); g += 4) {
    uint32_t group = 0;
    for (size_t k = 0; k < 4; ++k) {
      int v = 0;  // the left-out characters count as "A"
      if (g + k < body.size()) {
        v = ValueOf(body[g + k]);
        if (v < 0) return HString();
      }
      group = (group << 6) | uint32_t(v);
    }
    // Only the final group drops pad bytes: a 3-character tail with pad 1 yields 2 bytes, a
    // 2-character tail with pad 2 yields 1.
    const bool lastGroup = g + 4 >= body.size();
    const size_t take = lastGroup ? 3 - pad : 3;
    for (size_t k = 0; k < take; ++k) bytes.push_back(uint8_t(group >> (16 - 8 * k)));
  }

  HRc4 rc4;
  if (rc4.SetKey(keyBytes.data(), keyBytes.size()) != 0) return HString();
  rc4.Crypt(bytes);
  return DecodeUtf8(bytes);
}

HString HDecodeFormA(const HString& text, const HString& keyText) {
  return HDecodeFormAWithKey(text, HEncodedValueKey(keyText));
}

HString HEncodeFormAWithKey(const HString& text, std::string_view keyBytes) {
  std::string bytes = EncodeUtf8(text);
  HRc4 rc4;
  if (rc4.SetKey(keyBytes.data(), keyBytes.size()) != 0) return HString();
  rc4.Crypt(bytes.data(), int64_t(bytes.size()));

  std::u16string out = u"HB-";
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t g = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8) |
                       uint8_t(bytes[i + 2]);
    for (int k = 0; k < 4; ++k) out += char16_t(kAlphabet[(g >> (18 - 6 * k)) & 0x3F]);
  }
  // A leftover of 1 or 2 bytes gives 2 or 3 characters and pad digit 2 or 1; a length that is a
  // multiple of three ends with digit 0.
  const size_t rest = bytes.size() - i;
  size_t pad = 0;
  if (rest > 0) {
    uint32_t g = uint32_t(uint8_t(bytes[i])) << 16;
    if (rest == 2) g |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    for (size_t k = 0; k < rest + 1; ++k) out += char16_t(kAlphabet[(g >> (18 - 6 * k)) & 0x3F]);
    pad = 3 - rest;
  }
  out += char16_t(u'0' + pad);
  return HString(std::move(out));
}

HString HEncodeFormA(const HString& text, const HString& keyText) {
  return HEncodeFormAWithKey(text, HEncodedValueKey(keyText));
}
