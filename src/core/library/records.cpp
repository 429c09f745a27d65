/*
 * Builds the default records; a fresh state differs from a default-constructed State only in its
 * two profiles.
 */
#include "core/library/records.hpp"

namespace zelv::library {

Settings default_settings() { return Settings{}; }

RandomState default_random_groups() { return RandomState{}; }

std::vector<Profile> builtin_profiles() {
  // Only "clean" is marked built-in; "main" keeps builtin false.
  std::vector<Profile> list(2);
  list[0].id = "main";
  list[0].name = "Основной";
  list[1].id = "clean";
  list[1].name = "Чистая Dota";
  list[1].builtin = true;
  return list;
}

State default_state() {
  State s;
  s.profiles = builtin_profiles();
  return s;
}

}  // namespace zelv::library
