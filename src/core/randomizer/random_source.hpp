#pragma once
// The randomizer's picks: an unbiased index drawn from a 64-bit generator kept per thread.
#include <cstddef>
#include <cstdint>
#include <random>

namespace zelv::randomizer {

// An index in 0..n-1 (n > 0), every one equally likely: a 64-bit draw times n, the high half is the
// index, and the draw is repeated while the low half falls below 2^64 mod n.
template <class Generator>
std::size_t pick_index(Generator& gen, std::size_t n) {
  const auto bound = static_cast<std::uint64_t>(n);
  const std::uint64_t threshold = (0 - bound) % bound;  // 2^64 mod n
  for (;;) {
    const unsigned __int128 product = static_cast<unsigned __int128>(static_cast<std::uint64_t>(gen())) * bound;
    if (static_cast<std::uint64_t>(product) >= threshold) return static_cast<std::size_t>(product >> 64);
  }
}

// This thread's generator, seeded on first use from a monotonic clock reading, the thread's
// identity and the system's entropy source.
std::mt19937_64& thread_generator();
// Reseeds this thread's generator, so a test's picks repeat.
void seed_thread_generator(std::uint64_t seed);

}  // namespace zelv::randomizer
