/*
 * Elliptic-curve arithmetic for SM2 on the GB/T 32918.5 curve. RecommendedCurve builds the curve
 * parameters once per process. ScalarMultiply runs double-and-add in Jacobian coordinates through
 * Double and AddAffine, then converts the result back to affine. IsOnCurve tests a point against
 * the curve equation. ToBytes32, ReadHex and Kdf handle the fixed 32-byte encoding, hex input and
 * SM3-based key derivation.
 */
#include "hsm2curve.h"

#include <algorithm>
#include <string>

#include "hsm3.h"

namespace hsm2 {
namespace {

// GB/T 32918.5 recommended 256-bit curve.
constexpr const char* kP = "FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00000000FFFFFFFFFFFFFFFF";
constexpr const char* kA = "FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00000000FFFFFFFFFFFFFFFC";
constexpr const char* kB = "28E9FA9E9D9F5E344D5A9E4BCF6509A7F39789F515AB8F92DDBCBD414D940E93";
constexpr const char* kN = "FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFF7203DF6B21C6052B53BBF40939D54123";
constexpr const char* kGx = "32C4AE2C1F1981195F9904466A39C9948FE30BBFF2660BE1715A4589334C74C7";
constexpr const char* kGy = "BC3736A2F4F6779C59BDCEE36B692153D0A9877CC62A474002DF32E52139F0A0";

mp_err SetUp(Curve& c) {
  HSM2_TRY(StatusOf(c.p, c.a, c.b, c.n, c.gx, c.gy));
  HSM2_TRY(mp_read_radix(&c.p, kP, 16));
  HSM2_TRY(mp_read_radix(&c.a, kA, 16));
  HSM2_TRY(mp_read_radix(&c.b, kB, 16));
  HSM2_TRY(mp_read_radix(&c.n, kN, 16));
  HSM2_TRY(mp_read_radix(&c.gx, kGx, 16));
  HSM2_TRY(mp_read_radix(&c.gy, kGy, 16));
  return MP_OKAY;
}

// A point in Jacobian coordinates: (X / Z^2, Y / Z^3); Z = 0 is the point at infinity.
struct Jacobian {
  Big x, y, z;
  mp_err Status() const {
    HSM2_TRY(x.Status());
    HSM2_TRY(y.Status());
    return z.Status();
  }
};

// r = 2 r, with a = -3 (dbl-2001-b).
mp_err Double(const mp_int* p, Jacobian& r) {
  // Z = 0 is the point at infinity, which doubles to itself.
  if (mp_iszero(&r.z)) return MP_OKAY;
  Big delta, gamma, beta, alpha, t1, t2;
  HSM2_TRY(StatusOf(delta, gamma, beta, alpha, t1, t2));
  HSM2_TRY(mp_sqrmod(&r.z, p, &delta));
  HSM2_TRY(mp_sqrmod(&r.y, p, &gamma));
  HSM2_TRY(mp_mulmod(&r.x, &gamma, p, &beta));
  HSM2_TRY(mp_submod(&r.x, &delta, p, &t1));
  HSM2_TRY(mp_addmod(&r.x, &delta, p, &t2));
  HSM2_TRY(mp_mulmod(&t1, &t2, p, &alpha));
  HSM2_TRY(mp_addmod(&alpha, &alpha, p, &t1));
  HSM2_TRY(mp_addmod(&alpha, &t1, p, &alpha));  // alpha = 3 (X - delta)(X + delta)
  // Z3 = (Y + Z)^2 - gamma - delta
  HSM2_TRY(mp_addmod(&r.y, &r.z, p, &t1));
  HSM2_TRY(mp_sqrmod(&t1, p, &t1));
  HSM2_TRY(mp_submod(&t1, &gamma, p, &t1));
  HSM2_TRY(mp_submod(&t1, &delta, p, &r.z));
  // X3 = alpha^2 - 8 beta
  HSM2_TRY(mp_addmod(&beta, &beta, p, &t2));
  HSM2_TRY(mp_addmod(&t2, &t2, p, &t2));  // 4 beta
  HSM2_TRY(mp_sqrmod(&alpha, p, &t1));
  HSM2_TRY(mp_submod(&t1, &t2, p, &t1));
  // t2 holds 4 beta and is subtracted twice, giving X3 = alpha^2 - 8 beta, and t2 still holds 4
  // beta for Y3.
  HSM2_TRY(mp_submod(&t1, &t2, p, &r.x));
  // Y3 = alpha (4 beta - X3) - 8 gamma^2
  HSM2_TRY(mp_submod(&t2, &r.x, p, &t2));
  HSM2_TRY(mp_mulmod(&alpha, &t2, p, &t2));
  HSM2_TRY(mp_sqrmod(&gamma, p, &t1));
  HSM2_TRY(mp_addmod(&t1, &t1, p, &t1));
  HSM2_TRY(mp_addmod(&t1, &t1, p, &t1));
  // Three doublings turn gamma^2 into 8 gamma^2.
  HSM2_TRY(mp_addmod(&t1, &t1, p, &t1));
  HSM2_TRY(mp_submod(&t2, &t1, p, &r.y));
  return MP_OKAY;
}

// r = r + (qx, qy, 1) (madd-2007-bl), with the special cases handled.
mp_err AddAffine(const mp_int* p, Jacobian& r, const mp_int* qx, const mp_int* qy) {
  // Infinity plus Q is Q itself, with Z = 1.
  if (mp_iszero(&r.z)) {
    HSM2_TRY(mp_copy(qx, &r.x));
    HSM2_TRY(mp_copy(qy, &r.y));
    mp_set(&r.z, 1);
    return MP_OKAY;
  }
  Big z1z1, u2, s2, h, hh, i, j, rr, v, t;
  HSM2_TRY(StatusOf(z1z1, u2, s2, h, hh, i, j, rr, v, t));
  HSM2_TRY(mp_sqrmod(&r.z, p, &z1z1));
  HSM2_TRY(mp_mulmod(qx, &z1z1, p, &u2));
  HSM2_TRY(mp_mulmod(qy, &r.z, p, &s2));
  HSM2_TRY(mp_mulmod(&s2, &z1z1, p, &s2));
  HSM2_TRY(mp_submod(&u2, &r.x, p, &h));
  HSM2_TRY(mp_submod(&s2, &r.y, p, &rr));
  // H = 0 means the two x coordinates are equal, so the sum is either a doubling or infinity,
  // neither of which the general formula covers.
  if (mp_iszero(&h)) {
    if (mp_iszero(&rr)) return Double(p, r);  // same point
    mp_zero(&r.z);                             // opposite points
    return MP_OKAY;
  }
  HSM2_TRY(mp_addmod(&rr, &rr, p, &rr));
  HSM2_TRY(mp_sqrmod(&h, p, &hh));
  HSM2_TRY(mp_addmod(&hh, &hh, p, &i));
  HSM2_TRY(mp_addmod(&i, &i, p, &i));
  HSM2_TRY(mp_mulmod(&h, &i, p, &j));
  HSM2_TRY(mp_mulmod(&r.x, &i, p, &v));
  // X3 = r^2 - J - 2 V
  HSM2_TRY(mp_sqrmod(&rr, p, &t));
  HSM2_TRY(mp_submod(&t, &j, p, &t));
  HSM2_TRY(mp_submod(&t, &v, p, &t));
  HSM2_TRY(mp_submod(&t, &v, p, &t));
  // Z3 = (Z1 + H)^2 - Z1Z1 - HH  (before X1 is overwritten it is no longer needed)
  HSM2_TRY(mp_addmod(&r.z, &h, p, &r.z));
  HSM2_TRY(mp_sqrmod(&r.z, p, &r.z));
  HSM2_TRY(mp_submod(&r.z, &z1z1, p, &r.z));
  HSM2_TRY(mp_submod(&r.z, &hh, p, &r.z));
  // Y3 = r (V - X3) - 2 Y1 J
  HSM2_TRY(mp_submod(&v, &t, p, &v));
  HSM2_TRY(mp_mulmod(&rr, &v, p, &v));
  // Y1 is read here for the last time before Y3 replaces it.
  HSM2_TRY(mp_mulmod(&r.y, &j, p, &j));
  HSM2_TRY(mp_addmod(&j, &j, p, &j));
  HSM2_TRY(mp_submod(&v, &j, p, &r.y));
  // X3 stays in t until the end because the Y3 step reads it.
  HSM2_TRY(mp_copy(&t, &r.x));
  return MP_OKAY;
}

}  // namespace

const Curve* RecommendedCurve() {
  // A function-local static is built once, even under concurrent first calls. A failed set-up is
  // cached as nullptr, so callers must check for it and no retry happens.
  static Curve* curve = [] {
    auto* c = new Curve;  // lives until exit, like the other process-wide helpers
    if (SetUp(*c) != MP_OKAY) {
      delete c;
      return static_cast<Curve*>(nullptr);
    }
    return c;
  }();
  return curve;
}

mp_err ScalarMultiply(const Curve& curve, const mp_int* k, const mp_int* px, const mp_int* py, mp_int* rx,
                      mp_int* ry) {
  const mp_int* p = &curve.p;
  Jacobian acc;
  HSM2_TRY(acc.Status());  // mp_init leaves all three at 0: the point at infinity
  // Example: k = 5 (binary 101) gives three rounds, P, then 2P, then 4P + P = 5P. The first
  // doubling of infinity changes nothing.
  const int bits = mp_count_bits(k);
  uint8_t scalar[32];
  HSM2_TRY(ToBytes32(k, scalar));
  for (int bit = bits - 1; bit >= 0; --bit) {
    HSM2_TRY(Double(p, acc));
    // Bit b of the big-endian 32 bytes sits in byte 31 - b/8 at position b%8, so bit 9 is bit 1 of
    // byte 30.
    if ((scalar[31 - bit / 8] >> (bit % 8)) & 1) HSM2_TRY(AddAffine(p, acc, px, py));
  }
  // A zero k, or a result at infinity, has no affine form and gives MP_VAL.
  if (mp_iszero(&acc.z)) return MP_VAL;
  Big zi, zi2, zi3;
  HSM2_TRY(StatusOf(zi, zi2, zi3));
  // Affine x = X / Z^2 and y = Y / Z^3, computed from one inverse of Z.
  HSM2_TRY(mp_invmod(&acc.z, p, &zi));
  HSM2_TRY(mp_sqrmod(&zi, p, &zi2));
  HSM2_TRY(mp_mulmod(&zi2, &zi, p, &zi3));
  HSM2_TRY(mp_mulmod(&acc.x, &zi2, p, rx));
  HSM2_TRY(mp_mulmod(&acc.y, &zi3, p, ry));
  return MP_OKAY;
}

bool IsOnCurve(const Curve& curve, const mp_int* x, const mp_int* y) {
  const mp_int* p = &curve.p;
  // Coordinates must already be reduced: a negative value, or one equal to or above p, is rejected
  // rather than reduced.
  if (mp_isneg(x) || mp_isneg(y) || mp_cmp(x, p) != MP_LT || mp_cmp(y, p) != MP_LT) return false;
  Big lhs, rhs, t;
  // Any arithmetic failure counts as not being on the curve.
  if (hsm2::StatusOf(lhs, rhs, t) != MP_OKAY) return false;
  // y^2 = x^3 + a x + b
  if (mp_sqrmod(y, p, &lhs) != MP_OKAY) return false;
  if (mp_sqrmod(x, p, &t) != MP_OKAY || mp_mulmod(&t, x, p, &rhs) != MP_OKAY) return false;
  if (mp_mulmod(&curve.a, x, p, &t) != MP_OKAY || mp_addmod(&rhs, &t, p, &rhs) != MP_OKAY) return false;
  if (mp_addmod(&rhs, &curve.b, p, &rhs) != MP_OKAY) return false;
  return mp_cmp(&lhs, &rhs) == MP_EQ;
}

mp_err ToBytes32(const mp_int* value, uint8_t out[32]) {
  if (mp_isneg(value)) return MP_VAL;
  const size_t size = mp_ubin_size(value);
  // Negative values and values longer than 32 bytes give MP_VAL.
  if (size > 32) return MP_VAL;
  // Leading bytes are zero-filled: value 0x0102 has size 2, so out[0..29] are 0, out[30] = 1 and
  // out[31] = 2.
  for (size_t i = 0; i < 32 - size; ++i) out[i] = 0;
  size_t written = 0;
  HSM2_TRY(mp_to_ubin(value, out + (32 - size), size, &written));
  return written == size ? MP_OKAY : MP_VAL;
}

mp_err ReadHex(std::string_view text, mp_int* out) {
  if (text.empty()) return MP_VAL;
  // Only hex digits pass, so a sign, a 0x prefix or a space gives MP_VAL before parsing.
  for (const char c : text) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return MP_VAL;
  }
  return mp_read_radix(out, std::string(text).c_str(), 16);
}

void Kdf(std::span<const uint8_t> z, std::span<uint8_t> out) {
  // The counter starts at 1 and is appended big-endian to z for each 32-byte SM3 block. For
  // example, 40 output bytes take block 1 whole and the first 8 bytes of block 2. An empty out
  // hashes nothing.
  uint32_t counter = 1;
  for (size_t done = 0; done < out.size(); ++counter) {
    const uint8_t ct[4] = {uint8_t(counter >> 24), uint8_t(counter >> 16), uint8_t(counter >> 8),
                           uint8_t(counter)};
    HSm3 sm3;
    sm3.Update(z);
    sm3.Update(ct, 4);
    const HSm3::Digest block = sm3.Finish();
    const size_t take = std::min(out.size() - done, block.size());
    for (size_t i = 0; i < take; ++i) out[done + i] = block[i];
    done += take;
  }
}

}  // namespace hsm2
