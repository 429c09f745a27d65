#include <gtest/gtest.h>

#include "core/steamconfig/vdf_spans.hpp"
#include "support/fake_steam.hpp"

namespace zelv::steamconfig {
namespace {

std::string_view span(std::string_view text, std::size_t a, std::size_t b) { return text.substr(a, b - a); }

TEST(VdfSpans, SpansPointAtTheOriginalBytes) {
  // Invalid UTF-8 before a value, a comment, an escaped quote, a bare word and CRLF.
  const std::string text =
      "\"Root\"\r\n{\r\n\t\"k\xff\"\t\t\"v\\\"1\"\r\n\t// \"x\" \"y\" {\r\n\tbare "
      "word\r\n\t\"Blk\"\r\n\t{\r\n\t}\r\n}\r\n";
  const VdfSpanNode root = parse_vdf_spans(text);
  ASSERT_EQ(root.children->size(), 1u);
  const VdfSpanNode& r = root.children->front();
  EXPECT_EQ(r.key, "Root");
  ASSERT_TRUE(r.closed);
  EXPECT_EQ(span(text, r.closeStart, r.closeEnd), "}");
  EXPECT_EQ(r.closeEnd, text.size() - 2);

  ASSERT_EQ(r.children->size(), 3u);
  const VdfSpanNode& k = (*r.children)[0];
  EXPECT_EQ(k.key, "k\xff");
  EXPECT_EQ(k.value, "v\"1");
  EXPECT_EQ(span(text, k.valueStart, k.valueEnd), "\"v\\\"1\"");
  const VdfSpanNode& bare = (*r.children)[1];
  EXPECT_EQ(bare.key, "bare");
  EXPECT_EQ(span(text, bare.valueStart, bare.valueEnd), "word");
  const VdfSpanNode& blk = (*r.children)[2];
  ASSERT_TRUE(blk.is_block());
  EXPECT_TRUE(blk.children->empty());
  EXPECT_TRUE(blk.closed);
  EXPECT_EQ(text[blk.closeStart], '}');
  EXPECT_FALSE(k.is_block());
}

TEST(VdfSpans, TolerantTreeRules) {
  {
    // A stray "{" is skipped; a key before "}" is dropped; the top-level "}" ends the parse.
    const std::string text = "{ \"a\" { \"x\" } \"b\" \"1\" } \"c\" \"2\"";
    const VdfSpanNode root = parse_vdf_spans(text);
    ASSERT_EQ(root.children->size(), 2u);
    EXPECT_EQ(root.children->back().value, "1");
    const VdfSpanNode& a = root.children->front();
    EXPECT_TRUE(a.children->empty());
    EXPECT_TRUE(a.closed);
    EXPECT_EQ(a.closeStart, 12u);
    EXPECT_TRUE(root.closed);  // the "}" after "b" "1" ends the root
  }
  {
    // Unclosed blocks and an unclosed quote run to the end.
    const std::string text = "\"a\" { \"b\" { \"c\" \"unclosed";
    const VdfSpanNode root = parse_vdf_spans(text);
    const VdfSpanNode& a = root.children->front();
    const VdfSpanNode& b = a.children->front();
    EXPECT_FALSE(a.closed);
    EXPECT_FALSE(b.closed);
    EXPECT_EQ(a.closeStart, text.size());
    EXPECT_EQ(b.closeEnd, text.size());
    EXPECT_EQ(b.children->front().value, "unclosed");
    EXPECT_EQ(b.children->front().valueEnd, text.size());
    EXPECT_TRUE(root.closed);
  }
  {
    // A key at the very end is dropped.
    const VdfSpanNode root = parse_vdf_spans("\"a\" \"1\" \"b\"");
    EXPECT_EQ(root.children->size(), 1u);
  }
}

TEST(VdfSpans, DeepNestingDoesNotExhaustTheStack) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "k{";
  const VdfSpanNode root = parse_vdf_spans(text);
  EXPECT_EQ(root.children->size(), 1u);
}

TEST(VdfSpans, ChildTakesTheFirstMatchInAnyLetterCase) {
  const VdfSpanNode root = parse_vdf_spans("\"Ä\" \"1\" \"ä\" \"2\"");
  ASSERT_NE(child(root, "ä"), nullptr);
  EXPECT_EQ(child(root, "ä")->value, "1");
  EXPECT_EQ(child(root, "b"), nullptr);
  EXPECT_EQ(child(*child(root, "ä"), "x"), nullptr);  // a string has no children
}

TEST(VdfSpans, ReadsTheGameLaunchOptions) {
  EXPECT_EQ(read_launch_options(test::localconfig_vdf("-novid \"x\\y\"")), "-novid \"x\\y\"");
  EXPECT_EQ(read_launch_options(test::localconfig_vdf(std::nullopt)), "");
  EXPECT_EQ(read_launch_options(test::localconfig_vdf(std::nullopt, false)), "");
  // Keys in other letter cases, a vertical tab and a no-break space between tokens; the first
  // LaunchOptions counts here.
  const std::string text =
      "userlocalconfigstore{software{VALVE{steam\v{Apps\xC2\xA0{\"570\"{launchoptions \"-a\" LaunchOptions "
      "\"-b\"}}}}}}";
  EXPECT_EQ(read_launch_options(text), "-a");
  // Invalid bytes inside the value are replaced when read.
  EXPECT_EQ(read_launch_options(test::localconfig_vdf("-x\xff")), "-x\xEF\xBF\xBD");
  // A LaunchOptions block is no value.
  EXPECT_EQ(read_launch_options("UserLocalConfigStore{Software{Valve{Steam{apps{570{LaunchOptions{}}}}}}}"), "");
}

TEST(VdfSpans, EscapeQuotesForKeyValues) {
  EXPECT_EQ(escape_vdf(""), "\"\"");
  EXPECT_EQ(escape_vdf("a\\b\"c"), "\"a\\\\b\\\"c\"");
  for (std::string_view v : {"-novid", "say \"hi\\\"", "\\", "tab\there"}) {
    const std::string text =
        "UserLocalConfigStore{Software{Valve{Steam{apps{570{LaunchOptions " + escape_vdf(v) + "}}}}}}";
    EXPECT_EQ(read_launch_options(text), v);
  }
}

}  // namespace
}  // namespace zelv::steamconfig
