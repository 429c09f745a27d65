#pragma once
// Records as the program makes them, for the library tests and the state benchmark.
#include <string>

#include "core/library/records.hpp"

namespace zelv::test {

// A mod id of the program's own form, distinct for each n.
std::string mod_id(int n);
// A mod with every field set the way mod intake and the catalog set them.
library::ModRec sample_mod(int n);
// A state with `mods` mods in the library and the order, `profiles` profiles (the two built-in
// ones first) that enable every other mod, a few trash entries, and every optional record set.
library::State sample_state(int mods, int profiles);

}  // namespace zelv::test
