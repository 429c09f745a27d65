#pragma once
// Records as the program makes them, for the library tests and the state benchmark.
#include <string>

#include "core/library/records.hpp"

namespace zelv::test {

// A mod id of the program's own form, distinct for each n.
std::string mod_id(int n);
// The first eight of them, as the tests name them.
inline const std::string kA = mod_id(1), kB = mod_id(2), kC = mod_id(3), kD = mod_id(4), kE = mod_id(5), kF = mod_id(6),
                         kG = mod_id(7), kH = mod_id(8);
// A mod with every field set the way mod intake and the catalog set them.
library::ModRec sample_mod(int n);
// A state with `mods` mods in the library and the order, `profiles` profiles (the two built-in
// ones first) that enable every other mod, a few trash entries, and every optional record set.
library::State sample_state(int mods, int profiles);

}  // namespace zelv::test
