/*
 * Keeps one lazily created Mersenne Twister per thread. Its seed_seq mixes two random_device draws
 * with both halves of a steady-clock reading and of the thread id's hash, so threads started
 * together still get different streams.
 */
#include "core/randomizer/random_source.hpp"

#include <chrono>
#include <functional>
#include <thread>

namespace zelv::randomizer {

std::mt19937_64& thread_generator() {
  thread_local std::mt19937_64 gen([] {
    std::random_device rd;
    const auto ticks = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const auto thread = static_cast<std::uint64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    std::seed_seq seq{rd(),
                      rd(),
                      static_cast<unsigned>(ticks),
                      static_cast<unsigned>(ticks >> 32),
                      static_cast<unsigned>(thread),
                      static_cast<unsigned>(thread >> 32)};
    return std::mt19937_64(seq);
  }());
  return gen;
}

void seed_thread_generator(std::uint64_t seed) { thread_generator().seed(seed); }

}  // namespace zelv::randomizer
