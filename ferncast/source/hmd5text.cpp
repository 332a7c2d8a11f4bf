/*
 * Turns MD5 digests into 32-character upper-case hex text for a memory block, a salted string and
 * a file. The string is fed to HMd5 as its UTF-16LE units, and the file in chunks of kMd5FileChunk
 * bytes. All three finish through DigestText.
 */
#include "hmd5text.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "hhex.h"
#include "hmd5.h"

namespace {

void UpdateUtf16Le(HMd5& md5, const HString& text) {
  // 512 bytes hold 256 units. A full buffer is flushed, and the final Update passes whatever
  // remains, possibly nothing.
  uint8_t buffer[512];
  size_t used = 0;
  for (const char16_t unit : text.view()) {
    buffer[used++] = uint8_t(unit);
    buffer[used++] = uint8_t(unit >> 8);
    if (used == sizeof(buffer)) {
      md5.Update(buffer, used);
      used = 0;
    }
  }
  md5.Update(buffer, used);
}

HString DigestText(const HMd5::Digest& digest) { return HString::FromBytes(HHexUpper(digest)); }

}  // namespace

HString HMd5Text(std::span<const uint8_t> data) { return DigestText(HMd5::Of(data)); }

HString HMd5Text(const HString& text, const HString& salt) {
  HMd5 md5;
  // With an empty salt no bytes are added, so the result equals the digest of the text alone.
  UpdateUtf16Le(md5, salt);
  UpdateUtf16Le(md5, text);
  UpdateUtf16Le(md5, salt);
  return DigestText(md5.Final());
}

int HMd5File(const HString& path, HString& digest) {
  std::ifstream file(std::filesystem::path(path.str()), std::ios::binary);
  if (!file.is_open()) return -3;
  std::vector<char> chunk(kMd5FileChunk);
  HMd5 md5;
  uint64_t total = 0;
  while (true) {
    file.read(chunk.data(), std::streamsize(chunk.size()));
    // gcount covers the partial last chunk, which is hashed before eof ends the loop. Any other
    // read failure returns -4 and leaves digest untouched.
    const std::streamsize got = file.gcount();
    if (got > 0) {
      md5.Update(chunk.data(), size_t(got));
      total += uint64_t(got);
    }
    if (file.eof()) break;
    if (!file) return -4;
  }
  // An empty file gives -5 rather than the digest of no data.
  if (total == 0) return -5;
  digest = DigestText(md5.Final());
  return 0;
}
