// The request commands' payload rules, the name header of the background video and its body cap.
#include <gtest/gtest.h>

#include "app/commands.hpp"
#include "support/temp_dir.hpp"

namespace zelv::app {
namespace {

TEST(Commands, ApiPayload) {
  struct Case {
    std::string payload;
    std::optional<std::string> method;  // none: refused
    std::string args;
  };
  const std::vector<Case> cases = {
      {R"({"method":"view"})", "view", "[]"},
      {R"({"method":"view","args":null})", "view", "[]"},
      {R"({"method":"toggle","args":["a",true,null]})", "toggle", R"(["a",true,null])"},
      {R"({"method":" Api ","args":[]})", " Api ", "[]"},
      {R"({"method":"view","args":{}})", std::nullopt, ""},
      {R"({"method":"view","args":"x"})", std::nullopt, ""},
      {R"({"method":"view","args":1})", std::nullopt, ""},
      {R"({"method":"view","args":true})", std::nullopt, ""},
      {R"({"method":1})", std::nullopt, ""},
      {R"({"args":[]})", std::nullopt, ""},
      {R"(["view"])", std::nullopt, ""},
      {R"(null)", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    const auto r = parse_api_request(json::Value::parse(c.payload));
    ASSERT_EQ(r.has_value(), c.method.has_value());
    if (r) {
      EXPECT_EQ(r->method, *c.method);
      EXPECT_EQ(r->args.dump(), c.args);
    } else {
      EXPECT_NE(r.error().find("command `api`"), std::string::npos) << r.error();
    }
  }
}

TEST(Commands, NameHeaderDecoding) {
  struct Case {
    std::optional<std::string> header;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"%D0%92%D0%B8%D0%B4%D0%B5%D0%BE.webm", "Видео.webm"},
      {"a+b%20c.webm", "a+b c.webm"},
      {"100%.webm", "100%.webm"},
      {"%FF.webm", "\xEF\xBF\xBD.webm"},
      {"%d0%92.webm", "В.webm"},
      {"%2", "%2"},
      {"a\tb", "a\tb"},
      {std::nullopt, ""},
      {"", ""},
      {"caf\xC3\xA9.webm", ""},
      {"a\nb", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header.value_or("(none)"));
    EXPECT_EQ(decode_x_name(c.header ? std::optional<std::string_view>(*c.header) : std::nullopt), c.name);
  }
}

TEST(Commands, BodyIsStreamedToAFileUpToTheCap) {
  test::TempDir dir;
  std::filesystem::path kept;
  {
    BodyFile body(dir.path(), 10);
    EXPECT_TRUE(body.append("12345"));
    EXPECT_TRUE(body.append("67890"));
    EXPECT_TRUE(body.finish());
    EXPECT_EQ(test::read_file(body.path()), "1234567890");
    kept = body.path();
  }
  EXPECT_FALSE(std::filesystem::exists(kept)) << "removed with the object";
  BodyFile big(dir.path(), 10);
  EXPECT_TRUE(big.append("1234567890"));
  EXPECT_FALSE(big.append("1"));
  EXPECT_TRUE(big.too_large());
  EXPECT_FALSE(big.append("x"));
  EXPECT_FALSE(big.finish());
  EXPECT_EQ(std::filesystem::file_size(big.path()), 0u) << "nothing of a refused body stays on disk";
}

}  // namespace
}  // namespace zelv::app
