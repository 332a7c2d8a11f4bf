// SM2 public-key encryption (GB/T 32918.4) on the recommended curve, output as
// C1 ‖ C2 ‖ C3 — the counterpart of HSm2Decryptor, for tools and test peers that play
// the server's side.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Encrypts message for the public point 0x04 ‖ x ‖ y (65 bytes). Returns 0; -1 for bad
// arguments (empty message, a point that is not on the curve) or when the arithmetic
// fails. The ephemeral scalar comes from the system's random source.
int HSm2Encrypt(std::span<const uint8_t> publicKey, std::span<const uint8_t> message, std::vector<uint8_t>& cipher);
