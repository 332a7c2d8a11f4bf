/*
 * Encrypts for an SM2 public point. It checks that the point is on the curve, draws an ephemeral
 * k, writes C1 = k×G and derives a KDF mask from k×P. It then XORs the message with the mask and
 * appends SM3(x2 ‖ M ‖ y2) as C3. A draw whose mask is all zero is retried with a new k up to
 * eight times, and cipher changes only on success.
 */
#include "hsm2encryptor.h"

#include <algorithm>
#include <random>

#include "hsm2curve.h"
#include "hsm3.h"

using hsm2::Big;

namespace {

// A scalar k in [1, n-1] from the system's random source.
mp_err RandomScalar(const hsm2::Curve& curve, mp_int* k) {
  std::random_device device;
  for (int attempt = 0; attempt < 64; ++attempt) {
    uint8_t bytes[32];
    // Eight 32-bit draws fill the 32 bytes, each word stored low byte first; a value of 0 or at
    // least n is drawn again, for up to 64 tries.
    for (size_t i = 0; i < sizeof(bytes); i += 4) {
      const uint32_t r = device();
      for (int j = 0; j < 4; ++j) bytes[i + j] = uint8_t(r >> (8 * j));
    }
    HSM2_TRY(mp_from_ubin(k, bytes, sizeof(bytes)));
    if (!mp_iszero(k) && mp_cmp(k, &curve.n) == MP_LT) return MP_OKAY;
  }
  return MP_ERR;
}

}  // namespace

int HSm2Encrypt(std::span<const uint8_t> publicKey, std::span<const uint8_t> message, std::vector<uint8_t>& cipher) {
  const hsm2::Curve* curve = hsm2::RecommendedCurve();
  if (curve == nullptr || message.empty() || publicKey.size() != 65 || publicKey[0] != 0x04) return -1;
  Big px, py, k, x1, y1, x2, y2;
  if (hsm2::StatusOf(px, py, k, x1, y1, x2, y2) != MP_OKAY) return -1;
  if (mp_from_ubin(&px, publicKey.data() + 1, 32) != MP_OKAY) return -1;
  if (mp_from_ubin(&py, publicKey.data() + 33, 32) != MP_OKAY) return -1;
  if (!hsm2::IsOnCurve(*curve, &px, &py)) return -1;

  // 97 bytes of C1 and C3 surround the message, and C3 lands right after C2.
  std::vector<uint8_t> out(1 + 64 + message.size() + 32);
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (RandomScalar(*curve, &k) != MP_OKAY) return -1;
    if (hsm2::ScalarMultiply(*curve, &k, &curve->gx, &curve->gy, &x1, &y1) != MP_OKAY) return -1;
    if (hsm2::ScalarMultiply(*curve, &k, &px, &py, &x2, &y2) != MP_OKAY) return -1;
    uint8_t xy[64];
    out[0] = 0x04;
    if (hsm2::ToBytes32(&x1, out.data() + 1) != MP_OKAY || hsm2::ToBytes32(&y1, out.data() + 33) != MP_OKAY ||
        hsm2::ToBytes32(&x2, xy) != MP_OKAY || hsm2::ToBytes32(&y2, xy + 32) != MP_OKAY)
      return -1;
    uint8_t* c2 = out.data() + 65;
    hsm2::Kdf(xy, std::span(c2, message.size()));
    uint8_t any = 0;
    for (size_t i = 0; i < message.size(); ++i) any |= c2[i];
    if (any == 0) continue;  // all-zero mask: pick another k
    for (size_t i = 0; i < message.size(); ++i) c2[i] ^= message[i];
    HSm3 sm3;
    sm3.Update(xy, 32);
    sm3.Update(message);
    sm3.Update(xy + 32, 32);
    const HSm3::Digest c3 = sm3.Finish();
    std::copy(c3.begin(), c3.end(), c2 + message.size());
    cipher = std::move(out);
    return 0;
  }
  return -1;
}
