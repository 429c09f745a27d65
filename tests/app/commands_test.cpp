// The request commands' payload rules, the name header of the background video and its body cap.
#include <gtest/gtest.h>

#include "app/commands.hpp"
#include "support/temp_dir.hpp"

namespace zelv::app {
namespace {

// The cases show how `parse_api_request` reads a payload. A missing or null `args` becomes an
// empty array. The method name is kept exactly as sent, spaces and case included. A payload is
// refused if it is not an object, if `method` is missing or not a string, or if `args` is an
// object, string, number or boolean.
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
    // The payload is parsed to a JSON value first, so only the shape is tested here, not text
    // parsing.
    const auto r = parse_api_request(json::Value::parse(c.payload));
    ASSERT_EQ(r.has_value(), c.method.has_value());
    if (r) {
      EXPECT_EQ(r->method, *c.method);
      // The args are compared by their dump. For example, `"args":null` must dump as `[]`, just as
      // a missing `args` does.
      EXPECT_EQ(r->args.dump(), c.args);
    } else {
      // Every refusal must name the command in its error text, so the page can tell which request
      // failed.
      EXPECT_NE(r.error().find("command `api`"), std::string::npos) << r.error();
    }
  }
}

// The header is percent-decoded. Hex digits may be upper or lower case, and `+` stays a literal
// plus. A `%` not followed by two hex digits, as in `100%` or `%2`, is kept as is. Decoded bytes
// that are not valid UTF-8 become the replacement character. A missing or empty header gives an
// empty name. So does a raw non-ASCII byte or a line break, while a tab passes through.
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
    // The view points into `c.header`, which outlives the call.
    EXPECT_EQ(decode_x_name(c.header ? std::optional<std::string_view>(*c.header) : std::nullopt), c.name);
  }
}

// What the page asks of a clip the back end records: unreadable numbers leave the default length
// (the recording keeps it within 4 to 30 itself), zoom is off only when said so.
TEST(Commands, RecordHeadersGiveTheLengthZoomAndKind) {
  using H = std::optional<std::string_view>;
  struct Case {
    H seconds, zoom, kind;
    double want_seconds;
    bool want_zoom, want_video;
  };
  // Only a fully numeric, finite length is taken; `12abc`, `nan`, `inf` and an empty value all
  // keep the default 10. Only `0` turns zoom off; `false` and an empty value leave it on. Only the
  // exact lower-case `video` selects a video, so `VIDEO` does not.
  const Case cases[] = {
      {"7", "1", "video", 7, true, true},
      {"4.5", "0", "image", 4.5, false, false},
      {std::nullopt, std::nullopt, std::nullopt, 10, true, false},
      {"12abc", "false", "VIDEO", 10, true, false},
      {"nan", "0", "video", 10, false, true},
      {"inf", "", "", 10, true, false},
      {"", "1", "video", 10, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.seconds.value_or("(none)")));
    const auto r = parse_record_headers(c.seconds, c.zoom, c.kind);
    EXPECT_EQ(r.seconds, c.want_seconds);
    EXPECT_EQ(r.zoom, c.want_zoom);
    EXPECT_EQ(r.video, c.want_video);
  }
}

// With a cap of 10, appends totalling exactly 10 bytes succeed and `finish` keeps them. One byte
// more is refused and sets `too_large`. After that every append and `finish` fail, and the file is
// emptied.
TEST(Commands, BodyIsStreamedToAFileUpToTheCap) {
  test::TempDir dir;
  std::filesystem::path kept;
  {
    BodyFile body(dir.path(), 10);
    EXPECT_TRUE(body.append("12345"));
    EXPECT_TRUE(body.append("67890"));
    EXPECT_TRUE(body.finish());
    EXPECT_EQ(test::read_file(body.path()), "1234567890");
    // The path is copied out so the file can be checked after the object's destructor has run.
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
