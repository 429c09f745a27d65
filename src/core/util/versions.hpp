#pragma once
// Comparing the program's version texts ("2.10.0" is newer than "2.9.0"). Lives with the text
// helpers so that the changelog and the updater share it.
#include <string_view>

namespace zelv::updater {

// Positive when `a` is newer, negative when `b` is, 0 when the first three dot-separated numbers
// are equal (a missing or non-numeric part counts as 0; parts after the third are ignored).
long long compare_versions(std::string_view a, std::string_view b);

}  // namespace zelv::updater
