// Seeds for the fuzz targets: when TL_FUZZ_WRITE_SEEDS names a folder, a target writes
// well-formed inputs there at start-up (scripts/fuzz.sh does this for an empty corpus),
// so that the fuzzer starts from real archives and calls.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

inline void TLWriteFuzzSeed(const std::vector<uint8_t>& bytes) {
  const char* dir = std::getenv("TL_FUZZ_WRITE_SEEDS");
  if (!dir || !*dir) return;
  static int n = 0;
  const std::string path = std::string(dir) + "/seed-" + std::to_string(n++);
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}
