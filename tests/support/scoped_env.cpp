/*
 * Sets or unsets an environment variable for the life of one object, keeping any earlier value in
 * old_ so the destructor can restore it or unset the variable again.
 */
#include "support/scoped_env.hpp"

#include <stdlib.h>

namespace zelv::test {

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  if (const char* v = ::getenv(name_.c_str())) old_ = v;
  if (value)
    ::setenv(name_.c_str(), value->c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (old_)
    ::setenv(name_.c_str(), old_->c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

}  // namespace zelv::test
