/*
 * Compares version texts by their first three dot-separated integers: parts reads each field with
 * from_chars, and compare_versions compares them field by field.
 */
#include "core/util/versions.hpp"

#include <array>
#include <charconv>

namespace zelv::updater {
namespace {

std::array<long long, 3> parts(std::string_view v) {
  std::array<long long, 3> out{0, 0, 0};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t dot = v.find('.');
    std::string_view part = v.substr(0, dot);
    // One leading plus sign reads as the number, as the feed's writers may put it.
    if (part.size() > 1 && part.front() == '+' && part[1] != '+' && part[1] != '-') part.remove_prefix(1);
    long long n = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
    // Trailing text also gives 0, e.g. "3rc1" counts as 0, not 3.
    out[i] = (ec == std::errc() && end == part.data() + part.size()) ? n : 0;
    if (dot == std::string_view::npos) break;
    v.remove_prefix(dot + 1);
  }
  return out;
}

}  // namespace

long long compare_versions(std::string_view a, std::string_view b) {
  const auto x = parts(a), y = parts(b);
  for (std::size_t i = 0; i < 3; ++i)
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  return 0;
}

}  // namespace zelv::updater
