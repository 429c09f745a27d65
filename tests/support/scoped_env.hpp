#pragma once
#include <optional>
#include <string>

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

}  // namespace zelv::test
