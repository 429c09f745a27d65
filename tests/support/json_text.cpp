/*
 * Parses with the strict reader, reporting the text on failure and answering null.
 */
#include "support/json_text.hpp"

#include <gtest/gtest.h>

namespace zelv::test {

json::Value strict_json(std::string_view text) {
  auto v = json::parse_strict(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : json::Value();
}

}  // namespace zelv::test
