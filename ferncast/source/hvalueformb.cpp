/*
 * Converts between text and form B values. Encoding writes each UTF-16 unit as two little-endian
 * bytes, enciphers them with RC4 and packs them five bits per alphabet character, then marks
 * leftover filler bits with a digit and appends the MD5 text of the body. Decoding validates the
 * alphabet, matches the MD5 text, unpacks only the non-filler bits, deciphers them and reads units
 * up to a zero unit. The plain variants take the alphabet from the product setting.
 */
#include "hvalueformb.h"

#include <array>
#include <cstdint>
#include <vector>

#include "hencodedkey.h"
#include "hmd5text.h"
#include "hproductsettings.h"
#include "hrc4.h"

namespace {

constexpr size_t kCheckLength = 32;

// Position of each character in the alphabet (-1 for none); false for an unusable
// alphabet.
bool BuildIndex(std::string_view alphabet, std::array<int, 128>& index) {
  index.fill(-1);
  if (alphabet.size() != 32) return false;
  for (size_t i = 0; i < alphabet.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(alphabet[i]);
    // Digits 1 to 4 are refused because a trailing one of them is read as the filler count;
    // characters of 128 and up and repeated characters are refused too.
    if (c >= 128 || index[c] >= 0 || (c >= '1' && c <= '4')) return false;
    index[c] = int(i);
  }
  return true;
}

std::string ProductAlphabet() { return HProductSettings::Instance().Text("FormBAlphabet"); }

}  // namespace

HString HDecodeFormBWith(const HString& text, std::string_view keyBytes, std::string_view alphabet) {
  std::array<int, 128> index;
  if (!BuildIndex(alphabet, index)) return HString();
  const std::u16string_view t = text.view();
  if (t.size() <= kCheckLength) return HString();
  const HString body(t.substr(0, t.size() - kCheckLength));
  if (HMd5Text(body).view() != t.substr(t.size() - kCheckLength)) return HString();

  std::u16string_view chars = body.view();
  size_t filler = 0;
  // A final digit 1 to 4 is the filler count; any other final character, such as "5" in an
  // alphabet that holds it, is body.
  if (chars.back() >= u'1' && chars.back() <= u'4') {
    filler = size_t(chars.back() - u'0');
    chars.remove_suffix(1);
  }
  const size_t bits = chars.size() * 5;
  if (filler > bits) return HString();
  const size_t usable = bits - filler;
  std::vector<uint8_t> bytes;
  bytes.reserve(usable / 8);
  uint32_t acc = 0;
  size_t accBits = 0, consumed = 0;
  for (const char16_t c : chars) {
    if (c >= 128 || index[c] < 0) return HString();  // outside the alphabet
    acc = (acc << 5) | uint32_t(index[c]);
    accBits += 5;
    // Stops at usable so filler bits never become a byte. Example: 7 characters give 35 bits,
    // which make 4 whole bytes, and the 3 bits left over are dropped.
    while (accBits >= 8 && consumed + 8 <= usable) {
      bytes.push_back(uint8_t(acc >> (accBits - 8)));
      accBits -= 8;
      consumed += 8;
    }
    acc &= (1u << accBits) - 1;
  }

  HRc4 rc4;
  if (rc4.SetKey(keyBytes.data(), keyBytes.size()) != 0) return HString();
  rc4.Crypt(bytes);
  std::u16string out;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char16_t unit = char16_t(bytes[i] | (bytes[i + 1] << 8));
    if (unit == 0) break;
    out += unit;
  }
  return HString(std::move(out));
}

HString HDecodeFormB(const HString& text, const HString& keyText) {
  return HDecodeFormBWith(text, HEncodedValueKey(keyText), ProductAlphabet());
}

HString HEncodeFormBWith(const HString& text, std::string_view keyBytes, std::string_view alphabet) {
  std::array<int, 128> index;
  if (!BuildIndex(alphabet, index)) return HString();
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() * 2);
  for (const char16_t unit : text.view()) {
    bytes.push_back(uint8_t(unit));
    bytes.push_back(uint8_t(unit >> 8));
  }
  HRc4 rc4;
  if (rc4.SetKey(keyBytes.data(), keyBytes.size()) != 0) return HString();
  rc4.Crypt(bytes);

  std::u16string body;
  uint32_t acc = 0;
  size_t accBits = 0;
  for (const uint8_t b : bytes) {
    acc = (acc << 8) | b;
    accBits += 8;
    while (accBits >= 5) {
      body += char16_t(alphabet[(acc >> (accBits - 5)) & 0x1F]);
      accBits -= 5;
    }
    acc &= (1u << accBits) - 1;
  }
  if (accBits > 0) {
    // Example: 2 bytes are 16 bits and three characters hold 15, so the last bit gets 4 filler
    // zeros. The body then ends with one more character and digit 4.
    const size_t filler = 5 - accBits;
    body += char16_t(alphabet[(acc << filler) & 0x1F]);
    body += char16_t(u'0' + filler);
  }
  const HString bodyText(std::move(body));
  return bodyText + HMd5Text(bodyText);
}

HString HEncodeFormB(const HString& text, const HString& keyText) {
  return HEncodeFormBWith(text, HEncodedValueKey(keyText), ProductAlphabet());
}
