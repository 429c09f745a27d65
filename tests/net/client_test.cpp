/*
 * Exercises the HTTP helpers get_json, get_text and http_get against a local test server, and the
 * charset decoding used for text bodies. RequestOptions turns individual behaviours on or off per
 * call: the no-cache header, the https-only rule, overall and idle time limits, a body cap and the
 * label used for unreachable hosts. The fixture sets the interface language to Russian, so error
 * texts are compared as exact strings. Some checks switch to English to show which texts do not
 * change with the language. The shared client() instance and its configuration are checked from
 * several threads at once.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "core/net/charset.hpp"
#include "core/net/client.hpp"
#include "i18n/i18n.hpp"
#include "net_server.hpp"

using namespace zelv::net;
using zelv::test::net_server;
using namespace std::chrono_literals;

namespace {

class NetClient : public ::testing::Test {
 protected:
  // Error texts below are compared against the Russian strings, so the language is fixed before
  // every test.
  void SetUp() override { zelv::i18n::set_lang("ru"); }
  // Runs after every test, including one that fails before reaching its own release call following
  // a stall route.
  void TearDown() override { net_server().release(); }
  std::string url(std::string_view path) { return net_server().url(path); }
};

// The /echo-headers route answers with the user agent and cache header it received, so the
// defaults sent by get_json are visible in the JSON.
TEST_F(NetClient, GetJsonParsesTheBodyAndSendsUserAgentAndNoCache) {
  auto v = get_json(url("/json"));
  ASSERT_TRUE(v) << v.error().text;
  EXPECT_EQ((*v)["a"], 1);
  EXPECT_EQ((*v)["b"][0], true);

  auto echo = get_json(url("/echo-headers"));
  ASSERT_TRUE(echo) << echo.error().text;
  EXPECT_EQ((*echo)["ua"], "Zelvora");
  EXPECT_EQ((*echo)["cache"], "no-cache");

  // Requests made on the client directly may leave the header out.
  RequestOptions plain;
  // With no_cache off, the server sees no cache header and its JSON holds null.
  plain.no_cache = false;
  echo = get_json(url("/echo-headers"), plain);
  ASSERT_TRUE(echo);
  EXPECT_TRUE((*echo)["cache"].is_null());
}

TEST_F(NetClient, StatusOutsideSuccessIsAnUntranslatedHttpError) {
  // A 302 without a Location header cannot be followed, so it fails like any other status outside
  // success.
  for (int status : {404, 500, 302 /* without Location */}) {
    auto v = get_json(url(fmt::format("/status/{}", status)));
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().text, fmt::format("HTTP {}", status));
    EXPECT_EQ(v.error().kind, FsErrorKind::Other);
  }
  // "HTTP n" stays the same after switching to English, so this text is not translated.
  zelv::i18n::set_lang("en");
  EXPECT_EQ(get_text(url("/status/503")).error().text, "HTTP 503");

  // The plain GET does not judge the status.
  auto r = http_get(url("/status/404"), true);
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(r->status, 404);
  EXPECT_EQ(r->body, "nope");
}

TEST_F(NetClient, BodyThatIsNotJsonGivesTheParserText) {
  auto v = get_json(url("/bad-json"));
  ASSERT_FALSE(v);
  EXPECT_FALSE(v.error().text.empty());
  // A parse failure reports the parser's own message, not the no-connection text.
  EXPECT_EQ(v.error().text.find("Нет связи"), std::string::npos);
}

TEST_F(NetClient, RedirectsAreFollowedUpToTen) {
  // r->url is the address after the last redirect, not the one requested.
  auto r = http_get(url("/hop/3"), true);
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "zipdata");
  EXPECT_EQ(r->url, url("/files/My%20Mod.zip"));

  // /hop/9 makes ten redirects, so /hop/n makes n+1. /hop/10 needs eleven, one more than
  // max_redirects, and fails with the same text as an unreachable host.
  EXPECT_TRUE(http_get(url("/hop/9"), true));  // ten redirects
  auto too_many = http_get(url("/hop/10"), true);
  ASSERT_FALSE(too_many);
  EXPECT_EQ(too_many.error().text, "Нет связи с сервером (127.0.0.1)");
}

TEST_F(NetClient, HttpsOnlyRefusesPlainHttp) {
  RequestOptions options;
  options.https_only = true;
  const int before = net_server().requests();
  // The server's request count does not move, which shows the refusal happens before any
  // connection.
  EXPECT_FALSE(http_get(url("/hop/0"), options));
  EXPECT_EQ(net_server().requests(), before) << "nothing is sent";
  options.https_only = false;
  EXPECT_TRUE(http_get(url("/hop/0"), options));
}

TEST_F(NetClient, NoAnswerNamesTheHost) {
  auto r = get_json(fmt::format("http://127.0.0.1:{}/json", zelv::test::closed_port()));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Нет связи с сервером (127.0.0.1)");
  EXPECT_EQ(r.error().kind, FsErrorKind::Other);

  // An address that cannot be parsed, or a scheme other than http(s), gives empty parentheses
  // because there is no host to name.
  EXPECT_EQ(get_json("not an address").error().text, "Нет связи с сервером ()");
  EXPECT_EQ(get_json("file:///etc/passwd").error().text, "Нет связи с сервером ()");

  RequestOptions labelled;
  labelled.unreachable_label = "https://updates.example/";
  // unreachable_label takes the place of the host inside the parentheses.
  EXPECT_EQ(get_text("::", labelled).error().text, "Нет связи с сервером (https://updates.example/)");
}

TEST_F(NetClient, TimeLimitCoversTheHeadAndAgainTheBody) {
  RequestOptions quick;
  quick.time_limit = 2s;
  // A head that never arrives gives the no-connection text. A body that stalls after the head
  // gives a separate text that carries the limit in seconds.
  auto head = get_json(url("/stall-head"), quick);
  ASSERT_FALSE(head);
  EXPECT_EQ(head.error().text, "Нет связи с сервером (127.0.0.1)");
  net_server().release();

  auto body = get_text(url("/stall-body"), quick);
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error().text, "ответ не пришёл целиком за 2 с");
  net_server().release();

  // A slow body that ends within the limit is read whole.
  quick.time_limit = 5s;
  // Four 1000-byte pieces, 30 ms apart, take about 120 ms, well inside 5 s.
  auto slow = get_text(url("/chunked?n=4000&piece=1000&ms=30"), quick);
  ASSERT_TRUE(slow) << slow.error().text;
  EXPECT_EQ(slow->size(), 4000u);
}

TEST_F(NetClient, IdleLimitEndsAStalledBodyWithoutATimeLimit) {
  RequestOptions idle;
  // Without an overall limit, only idle_limit ends the stall, and its text also names the seconds.
  idle.time_limit.reset();
  idle.idle_limit = 2s;
  auto body = get_text(url("/stall-body"), idle);
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error().text, "сервер не присылает данные 2 с");
}

TEST_F(NetClient, BodiesAboveTheCapAreRefused) {
  RequestOptions capped;
  capped.max_body = 1000;
  // A body of exactly max_body bytes is accepted. One byte more, a chunked body with no length, or
  // a large declared length all give the same text, and http_get enforces the cap too.
  EXPECT_TRUE(get_text(url("/big?n=1000"), capped));
  for (const char* path : {"/big?n=1001", "/chunked?n=5000", "/declared?n=100000000"}) {
    auto r = get_text(url(path), capped);
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(r.error().text, "ответ сервера слишком большой") << path;
  }
  EXPECT_FALSE(http_get(url("/chunked?n=5000"), capped));
}

TEST_F(NetClient, TextIsDecodedByItsCharset) {
  auto cp = get_text(url("/text/cp1251"));
  ASSERT_TRUE(cp) << cp.error().text;
  EXPECT_EQ(*cp, "Привет");
  // UTF-8 by default: the byte-order mark dropped, bad bytes replaced.
  auto raw = get_text(url("/text/raw"));
  ASSERT_TRUE(raw);
  // The bad byte in the middle becomes a replacement character, so the result is still valid
  // UTF-8.
  EXPECT_EQ(*raw, "ok\xEF\xBF\xBD!");
}

TEST(NetCharset, DecodesNamedCharsetsAndFallsBackToUtf8) {
  EXPECT_EQ(decode_text("\xE9t\xE9", "text/plain; charset=ISO-8859-1"), "été");
  EXPECT_EQ(decode_text("\x80", "text/plain; charset=latin1"), "€");  // read as windows-1252
  EXPECT_EQ(decode_text("\xF0\xD2\xC9", "text/plain;charset=koi8-r"), "При");
  // 0x98 has no character in windows-1251 and is replaced, while the bytes around it are kept.
  EXPECT_EQ(decode_text("a\x98z", "text/plain; charset=windows-1251"), "a\xEF\xBF\xBDz");
  // An unknown charset name falls back to reading the bytes as UTF-8.
  EXPECT_EQ(decode_text("h\xC3\xA9", "text/plain; charset=no-such-charset"), "hé");
  EXPECT_EQ(decode_text(std::string_view("\xFF\xFEh\0i\0", 6), "text/plain; charset=utf-16"), "hi");
  // The odd trailing byte cannot form a UTF-16 unit and becomes one replacement character.
  EXPECT_EQ(decode_text(std::string_view("\xFF\xFEh\0i", 5), "text/plain; charset=utf-16"), "h\xEF\xBF\xBD");
  // charset_of matches the parameter name without regard to case and strips spaces and quotes
  // around the value. It returns an empty optional when there is no charset parameter.
  EXPECT_EQ(charset_of("text/html; q=1; Charset = \"UTF-8\" "), "UTF-8");
  EXPECT_FALSE(charset_of("text/html"));
}

TEST(NetSharedClient, EveryThreadGetsTheSameClient) {
  std::vector<const Client*> seen(8);
  std::vector<std::thread> threads;
  // Each thread records the address of the instance it got. The set below must collapse to one
  // address, which the main thread's client() also matches.
  for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = &client(); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::set<const Client*>(seen.begin(), seen.end()).size(), 1u);
  EXPECT_EQ(seen[0], &client());
  EXPECT_EQ(client().config().user_agent, "Zelvora");
  EXPECT_EQ(client().config().connect_limit, 20s);
  EXPECT_EQ(client().config().max_redirects, 10);
}

TEST_F(NetClient, RequestsFromManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 6; ++i)
    threads.emplace_back([&] {
      for (int j = 0; j < 5; ++j)
        if (auto v = get_json(url("/json")); v && (*v)["a"] == 1) ++ok;
    });
  for (auto& t : threads) t.join();
  // Six threads each make five requests, so all 30 must succeed.
  EXPECT_EQ(ok.load(), 30);
}

}  // namespace
