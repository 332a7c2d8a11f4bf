#include "tidelink/tlcrypto.h"

#include <cstring>
#include <type_traits>
#include <vector>

#include "hcrc32.h"
#include "hrc4.h"
#include "hsm2decryptor.h"
#include "hsm4.h"
#include "hzip2.h"

uint32_t TLCrc32(const uint8_t* data, uint64_t length) {
  return (data && length) ? HCrc32(data, static_cast<size_t>(length)) : 0;
}

void TLCrc32Running::Update(const uint8_t* data, uint64_t length) {
  if (data && length) crc_ = HCrc32Update(crc_, data, static_cast<size_t>(length));
}

namespace {

// The schedule of the last key a thread used. It must stay trivially destructible: under
// MinGW a thread_local with a destructor is torn down at thread exit inside the loader's
// TLS callback, where Wine was seen to deadlock the next thread that ends.
struct TLRc4LastKey {
  uint8_t key[64];
  size_t length;  // 0: nothing kept
  HRc4 rc4;
};
static_assert(std::is_trivially_destructible_v<TLRc4LastKey>);
thread_local TLRc4LastKey t_last_key{};

}  // namespace

void TLRc4Apply(std::string_view key, uint8_t* data, uint64_t length) {
  if (key.empty() || !data || !length) return;
  // A session seals every section of every packet with the same key, and each Crypt starts
  // again from the keyed state: each thread keeps the schedule of the last key it used, which
  // spares a round trip a fifth of its instructions. Longer keys are scheduled every time.
  if (key.size() > sizeof t_last_key.key) {
    HRc4 rc4;
    if (rc4.SetKey(key.data(), key.size()) == 0) rc4.Crypt(data, static_cast<int64_t>(length));
    return;
  }
  TLRc4LastKey& last = t_last_key;
  if (last.length != key.size() || std::memcmp(last.key, key.data(), key.size()) != 0) {
    last.length = 0;
    if (last.rc4.SetKey(key.data(), key.size()) != 0) return;
    std::memcpy(last.key, key.data(), key.size());
    last.length = key.size();
  }
  last.rc4.Crypt(data, static_cast<int64_t>(length));
}

int TLSm4CbcEncrypt(const uint8_t key[16], const uint8_t iv[16], uint8_t* data, uint64_t length) {
  if (!data || length == 0 || length % 16 != 0) return -1;
  HSm4Cbc::Block chain;
  std::memcpy(chain.data(), iv, 16);
  HSm4Cbc cbc(chain);
  cbc.SetEncryptionKey(std::string_view(reinterpret_cast<const char*>(key), 16));
  cbc.Forward(data, static_cast<size_t>(length), data);
  return 0;
}

int TLSm4CbcDecrypt(const uint8_t key[16], const uint8_t iv[16], uint8_t* data, uint64_t length) {
  if (!data || length == 0 || length % 16 != 0) return -1;
  HSm4Cbc::Block chain;
  std::memcpy(chain.data(), iv, 16);
  HSm4Cbc cbc(chain);
  cbc.SetKey(std::string_view(reinterpret_cast<const char*>(key), 16));
  cbc.Backward(data, static_cast<size_t>(length), data);
  return 0;
}

namespace {
int ToBuffer(const std::vector<uint8_t>& v, TLBuffer& out, uint64_t& out_length) {
  out = TLCopyBytes(v.data(), v.size());
  if (!out) return -2;
  out_length = v.size();
  return 0;
}
}  // namespace

int TLHzip2Pack(const uint8_t* data, uint64_t length, TLBuffer& out, uint64_t& out_length) {
  std::vector<uint8_t> packed;
  if (int r = HZip2Compress({data, static_cast<size_t>(length)}, packed); r != 0) return r;
  return ToBuffer(packed, out, out_length);
}

int TLHzip2Unpack(const uint8_t* data, uint64_t length, TLBuffer& out, uint64_t& out_length) {
  std::vector<uint8_t> plain;
  if (int r = HZip2Decompress({data, static_cast<size_t>(length)}, plain); r != 0) return r;
  return ToBuffer(plain, out, out_length);
}

int TLSm2Decrypt(const std::string& private_key_hex, const uint8_t* cipher, uint64_t cipher_length,
                 uint64_t message_length, TLBuffer& out) {
  if (!cipher || message_length + kSm2CipherOverhead > cipher_length) return -1;
  HSm2Decryptor sm2;
  if (int r = sm2.SetPrivateKey(std::string_view(private_key_hex)); r != 0) return r;
  TLBuffer plain = TLAlloc(message_length);
  if (!plain) return -1;
  if (int r = sm2.Decrypt({cipher, static_cast<size_t>(cipher_length)}, static_cast<size_t>(message_length),
                          plain.get());
      r != 0)
    return r;
  out = std::move(plain);
  return 0;
}
