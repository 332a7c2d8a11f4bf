// SM2 building blocks shared by the decryptor and the encryptor: the recommended curve
// of GB/T 32918.5 over LibTomMath numbers, point arithmetic and the key-derivation
// function over SM3. Internal to the foundation library.
#pragma once

#include <tommath.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace hsm2 {

// An mp_int that clears itself. Check Status() after construction: a failed mp_init
// leaves the number unusable.
class Big {
public:
  Big() : mi_status(mp_init(&m_value)) {}
  ~Big() {
    if (mi_status == MP_OKAY) mp_clear(&m_value);
  }
  Big(const Big&) = delete;
  Big& operator=(const Big&) = delete;

  mp_err Status() const { return mi_status; }
  mp_int* operator&() { return &m_value; }
  const mp_int* operator&() const { return &m_value; }

private:
  mp_int m_value;
  mp_err mi_status;
};

// The first failed initialisation among the numbers, or MP_OKAY.
template <typename... B>
mp_err StatusOf(const B&... numbers) {
  mp_err err = MP_OKAY;
  ((err = (err != MP_OKAY) ? err : numbers.Status()), ...);
  return err;
}

// Evaluates an mp_err expression and returns it from the enclosing function on failure.
#define HSM2_TRY(expr)                  \
  do {                                  \
    const mp_err hsm2_err_ = (expr);    \
    if (hsm2_err_ != MP_OKAY) return hsm2_err_; \
  } while (0)

// Curve parameters, read once.
struct Curve {
  Big p, a, b, n, gx, gy;
};
// The recommended curve, or nullptr when its numbers could not be set up.
const Curve* RecommendedCurve();

// (rx, ry) = k x (px, py) in affine coordinates. Returns MP_OKAY, MP_VAL when the
// result is the point at infinity, or another mp_err.
mp_err ScalarMultiply(const Curve& curve, const mp_int* k, const mp_int* px, const mp_int* py, mp_int* rx,
                      mp_int* ry);
// True when (x, y) is a point of the curve with coordinates in [0, p).
bool IsOnCurve(const Curve& curve, const mp_int* x, const mp_int* y);

// Exactly 32 big-endian bytes of a number below 2^256; MP_VAL when it is larger.
mp_err ToBytes32(const mp_int* value, uint8_t out[32]);
// Reads a hexadecimal text (upper or lower case, no prefix); MP_VAL for any other
// character or an empty text.
mp_err ReadHex(std::string_view text, mp_int* out);

// The standard KDF: SM3(z ‖ counter) for counter 1, 2, ... (32-bit big-endian), cut to
// out.size() bytes.
void Kdf(std::span<const uint8_t> z, std::span<uint8_t> out);

}  // namespace hsm2
