// Digest of a large file: must run at the speed of the digest itself with one buffer.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "core/fsutil/fsutil.hpp"
#include "support/temp_dir.hpp"

namespace {

constexpr std::size_t kSize = 256u << 20;

const std::filesystem::path& big_file() {
  static zelv::test::TempDir dir;
  static std::filesystem::path path = [] {
    auto p = dir / "big.bin";
    std::ofstream out(p, std::ios::binary);
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131);
    for (std::size_t i = 0; i < kSize / block.size(); ++i)
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    return p;
  }();
  return path;
}

void BM_Sha256File(benchmark::State& state) {
  const auto& p = big_file();
  for (auto _ : state) benchmark::DoNotOptimize(zelv::fsutil::sha256_file(p));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_Sha256File)->Unit(benchmark::kMillisecond);

// The same digest over bytes already in memory: the ceiling the file digest is compared with.
void BM_Sha256Memory(benchmark::State& state) {
  std::vector<unsigned char> buf(1 << 20, 7);
  for (auto _ : state) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    for (std::size_t i = 0; i < kSize / buf.size(); ++i) EVP_DigestUpdate(ctx, buf.data(), buf.size());
    unsigned char md[32];
    unsigned int len;
    EVP_DigestFinal_ex(ctx, md, &len);
    EVP_MD_CTX_free(ctx);
    benchmark::DoNotOptimize(md);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_Sha256Memory)->Unit(benchmark::kMillisecond);

}  // namespace
