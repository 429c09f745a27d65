#pragma once
#include <map>
#include <optional>
#include <string>

#include "platform/known_folders.hpp"

namespace zelv::test {

// Sets (or, without a value, unsets) an environment variable for the life of the object and
// restores the old state afterwards.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// An environment of the given variables only, for code that takes an environment reader.
inline platform::EnvReader env_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

}  // namespace zelv::test
