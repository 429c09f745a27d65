#pragma once
// Libraries of generated mods for tests and benchmarks: real VPK sets in a data folder's library,
// with the records intake would make, any number and any size (large archives are written in
// chunks, never held in memory).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/library/library.hpp"
#include "core/library/records.hpp"

namespace zelv::test {

struct GeneratedMod {
  int units = 1;                    // VPK sets "u<k>_dir.vpk"
  std::uint64_t archive_bytes = 0;  // per unit: its one file in "u<k>_000.vpk" of this size; 0: in the _dir file
  bool maps = false;                // a "maps" folder with one file
};

// Writes "<library_dir>/<id>/": per unit one package holding the file "materials/<id>/u<k>.vmat_c"
// (content distinct per mod and unit), and "maps/<id>.vpk" with `maps`. Answers the record, with
// category "other" (not single-slot) chosen by the user.
library::ModRec write_generated_mod(const std::filesystem::path& library_dir, const std::string& id,
                                    const GeneratedMod& shape = {});

// Fills the buffer with deterministic, poorly compressible bytes.
void fill_pseudo_random(std::string& buf, std::uint64_t seed);

// The id of the n-th generated mod ("gen_0007"): sorts in generation order.
std::string generated_id(int n);

// Adds `count` generated mods numbered from `first` to the library (files and records), each
// switched on in the active profile after the ones already there. Answers their ids in order.
std::vector<std::string> add_generated_mods(library::Library& lib, int count, const GeneratedMod& shape = {},
                                            int first = 0);

// The library of `data_dir` as the program loads it, with `count` generated mods added.
library::Library generated_library(const std::filesystem::path& data_dir, int count, const GeneratedMod& shape = {});

}  // namespace zelv::test
