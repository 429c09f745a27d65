#pragma once
#include <string_view>

#include "core/json/json.hpp"

namespace zelv::test {

// The text read by the strict reader; a failure fails the test and answers null.
json::Value strict_json(std::string_view text);

}  // namespace zelv::test
