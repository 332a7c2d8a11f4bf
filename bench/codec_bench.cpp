// Throughput of the foundation's digests and ciphers beside OpenSSL's libcrypto (and
// zlib for CRC-32, which libcrypto does not offer), measured in the same run. After the
// table, one line per codec gives ours / anchor; the goal is at least 0.8.
#define OPENSSL_SUPPRESS_DEPRECATED  // RC4 through its low-level functions
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/rc4.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "hcrc32.h"
#include "hmd5.h"
#include "hrc4.h"
#include "hsm3.h"
#include "hsm4.h"

namespace {

// Every benchmark processes this many bytes per iteration: 16,384, a whole number of 16-byte SM4
// blocks and 64-byte digest blocks.
constexpr size_t kBlock = 16 * 1024;

// Built once, on first use, as a function-local static and shared by all benchmarks, so every
// implementation sees identical input; the loops call Data() each iteration and pay only the
// static's initialization check.
std::vector<uint8_t>& Data() {
  static std::vector<uint8_t> data = [] {
    std::vector<uint8_t> v(kBlock);
    // Truncated to 8 bits: i = 0 gives 17, i = 1 gives 148, and i = 2 gives 279 mod 256 = 23.
    for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t(i * 131 + 17);
    return v;
  }();
  return data;
}

// Setting the processed bytes makes the library report a bytes_per_second counter, which
// RatioReporter reads; e.g. 1,000 iterations record 16,384,000 bytes.
void Bytes(benchmark::State& state) { state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBlock)); }

void Md5Ours(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(HMd5::Of(Data()));
  Bytes(state);
}
void Md5OpenSsl(benchmark::State& state) {
  unsigned char out[16];
  unsigned int len = 0;
  for (auto _ : state) {
    // The written length is ignored; out goes to DoNotOptimize so the digest call cannot be
    // dropped.
    EVP_Digest(Data().data(), kBlock, out, &len, EVP_md5(), nullptr);
    benchmark::DoNotOptimize(out);
  }
  Bytes(state);
}

void Crc32Ours(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(HCrc32(Data()));
  Bytes(state);
}
void Crc32Zlib(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(crc32(0, Data().data(), uInt(kBlock)));
  Bytes(state);
}

void Sm3Ours(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(HSm3::Of(Data()));
  Bytes(state);
}
void Sm3OpenSsl(benchmark::State& state) {
  unsigned char out[32];
  unsigned int len = 0;
  const EVP_MD* sm3 = EVP_sm3();
  for (auto _ : state) {
    EVP_Digest(Data().data(), kBlock, out, &len, sm3, nullptr);
    benchmark::DoNotOptimize(out);
  }
  Bytes(state);
}

const unsigned char kKey[16] = {'s', 'e', 's', 's', 'i', 'o', 'n', '-', 'k', 'e', 'y', '-', '0', '1', '2', '3'};
const unsigned char kIv[16] = {};

void Sm4CbcEncryptOurs(benchmark::State& state) {
  HSm4Cbc sm4(HSm4Cbc::Block{});
  sm4.SetEncryptionKey(std::string_view(reinterpret_cast<const char*>(kKey), 16));
  std::vector<uint8_t> out(kBlock);
  for (auto _ : state) {
    sm4.Forward(Data().data(), kBlock, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  Bytes(state);
}
void Sm4CbcDecryptOurs(benchmark::State& state) {
  HSm4Cbc sm4(HSm4Cbc::Block{});
  sm4.SetKey(std::string_view(reinterpret_cast<const char*>(kKey), 16));
  std::vector<uint8_t> out(kBlock);
  for (auto _ : state) {
    sm4.Backward(Data().data(), kBlock, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  Bytes(state);
}
void Sm4CbcOpenSsl(benchmark::State& state, bool encrypt) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!EVP_CipherInit_ex(ctx, EVP_sm4_cbc(), nullptr, kKey, kIv, encrypt ? 1 : 0)) {
    // An errored run records no rate in RatioReporter, so its ratio line is left out.
    state.SkipWithError("no SM4 in this libcrypto");
    return;
  }
  // With padding off, each update emits all 16,384 input bytes and holds none back, and decryption
  // checks no padding, so Data() can be decrypted as if it were ciphertext.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  std::vector<uint8_t> out(kBlock);
  int len = 0;
  for (auto _ : state) {
    // The context keeps the CBC chain across updates, so each iteration continues from the
    // previous one's last block instead of restarting at kIv.
    EVP_CipherUpdate(ctx, out.data(), &len, Data().data(), int(kBlock));
    benchmark::DoNotOptimize(out.data());
  }
  EVP_CIPHER_CTX_free(ctx);
  Bytes(state);
}
void Sm4CbcEncryptOpenSsl(benchmark::State& state) { Sm4CbcOpenSsl(state, true); }
void Sm4CbcDecryptOpenSsl(benchmark::State& state) { Sm4CbcOpenSsl(state, false); }

void Rc4Ours(benchmark::State& state) {
  HRc4 rc4;
  rc4.SetKey(kKey, sizeof(kKey));
  std::vector<uint8_t> buffer = Data();
  for (auto _ : state) {
    rc4.Crypt(buffer);
    benchmark::DoNotOptimize(buffer.data());
  }
  Bytes(state);
}
void Rc4OpenSsl(benchmark::State& state) {
  RC4_KEY key;
  RC4_set_key(&key, sizeof(kKey), kKey);
  // A private copy, since the loop overwrites it in place; each pass applies the next 16 KiB of
  // key stream to the previous pass's output.
  std::vector<uint8_t> buffer = Data();
  for (auto _ : state) {
    RC4(&key, kBlock, buffer.data(), buffer.data());
    benchmark::DoNotOptimize(buffer.data());
  }
  Bytes(state);
}

// Console output plus a ratio line per pair of runs.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto it = run.counters.find("bytes_per_second");
      // Only runs without an error and with a byte rate are kept, keyed by benchmark name; a later
      // run of the same name overwrites the earlier value.
      if (it != run.counters.end() && !run.error_occurred) rates_[run.benchmark_name()] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const struct {
      const char* label;
      const char* ours;
      const char* anchor;
    } pairs[] = {
        {"MD5", "Md5Ours", "Md5OpenSsl"},
        {"CRC-32 (anchor zlib)", "Crc32Ours", "Crc32Zlib"},
        {"SM3", "Sm3Ours", "Sm3OpenSsl"},
        {"SM4-CBC encrypt", "Sm4CbcEncryptOurs", "Sm4CbcEncryptOpenSsl"},
        {"SM4-CBC decrypt", "Sm4CbcDecryptOurs", "Sm4CbcDecryptOpenSsl"},
        {"RC4", "Rc4Ours", "Rc4OpenSsl"},
    };
    std::printf("\nThroughput, ours / anchor (16 KiB buffers; goal >= 0.80):\n");
    for (const auto& p : pairs) {
      const auto o = rates_.find(p.ours), a = rates_.find(p.anchor);
      // A pair is skipped when either side has no rate or the anchor's rate is not positive, which
      // also keeps the division defined.
      if (o == rates_.end() || a == rates_.end() || a->second <= 0) continue;
      // Rates are bytes per second, shown in decimal megabytes; e.g. 800e6 against 1000e6 prints
      // 800.0 vs 1000.0 and ratio 0.80.
      std::printf("  %-22s %8.1f MB/s vs %8.1f MB/s  ratio %.2f\n", p.label, o->second / 1e6, a->second / 1e6,
                  o->second / a->second);
    }
  }

private:
  std::map<std::string, double> rates_;
};

}  // namespace

BENCHMARK(Md5Ours);
BENCHMARK(Md5OpenSsl);
BENCHMARK(Crc32Ours);
BENCHMARK(Crc32Zlib);
BENCHMARK(Sm3Ours);
BENCHMARK(Sm3OpenSsl);
BENCHMARK(Sm4CbcEncryptOurs);
BENCHMARK(Sm4CbcEncryptOpenSsl);
BENCHMARK(Sm4CbcDecryptOurs);
BENCHMARK(Sm4CbcDecryptOpenSsl);
BENCHMARK(Rc4Ours);
BENCHMARK(Rc4OpenSsl);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  // Passing the reporter sends every run through ReportRuns, where the rates are collected before
  // Finalize prints the ratios.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
