/*
 * Tests the news feature and the built-in changelog. It covers clean_text turning markup into
 * plain text, parse_news_item shaping feed items into a fixed set of keys, and newsLoad caching
 * with its offline fallback. It also covers news_check_job announcing each new patch once, plus
 * whatsNew, markSeen and version comparison. NewsFixture points the API base at the fixture's
 * mirror server and replaces the news route between steps, then reads newsSeen back from
 * controller state. Within a test, each step starts from the state the previous one left, so the
 * order of steps matters.
 */
#include <gtest/gtest.h>

#include <re2/re2.h>

#include "../catalog/catalog_fixture.hpp"
#include "controller/catalog/news.hpp"
#include "core/news/news.hpp"
#include "core/util/utf8.hpp"
#include "core/util/versions.hpp"
#include "features/changelog.hpp"

using namespace zelv;
using namespace zelv::controller;

namespace {

TEST(NewsText, MarkupBecomesPlainText) {
  struct Case {
    const char* name;
    std::string body;
    std::string text;
  };
  // Each case carries its name so a failure shows which markup broke. [quote=name] with an
  // argument stays as text, while bare [quote] tags vanish. Entities are decoded after tags are
  // stripped, so an escaped script survives as text while a real <script> tag is removed.
  const std::vector<Case> cases{
      {"link with address", "see [url=https://x.y/z]the notes[/url] now", "see the notes now"},
      {"heading", "[h1]Title[/h1]Body", "Title\nBody"},
      {"list", "[list][*]one[*]two[/list]", "one\ntwo"},
      {"bold and quote", "[b]bold[/b] [quote]q[/quote] [quote=name]k[/quote]", "bold q [quote=name]k"},
      {"bbcode image keeps its address", "a [img]https://i/x.png[/img] b", "a https://i/x.png b"},
      {"clan image gone", "{STEAM_CLAN_IMAGE}/123/abc.png\nText", "Text"},
      {"html", "<p>one<br/>two</p><ul><li>x</li></ul>", "one\ntwo\n• x"},
      {"entities after tags", "&lt;b&gt; &amp;lt; &quot;q&quot; &#39;s&#39;&nbsp;x &copy;", "<b> < \"q\" 's' x &copy;"},
      {"script stays text", "&lt;script&gt;alert(1)&lt;/script&gt;", "<script>alert(1)</script>"},
      {"html script tag removed", "<script>alert(1)</script>", "alert(1)"},
      {"blank lines", "a\n \n\t\n\nb\n\nc", "a\n\nb\n\nc"},
      {"spaces", "a  \t b", "a b"},
      {"youtube", "[previewyoutube=abc;full][/previewyoutube]after", "after"},
      {"unicode space trimmed", "\u3000 text \u00a0", "text"},
  };
  for (const Case& c : cases) EXPECT_EQ(news::clean_text(c.body), c.text) << c.name;
  // 7000 two-byte characters come out as 6000 code points and 12000 bytes, so the cut counts
  // characters and lands on a character boundary.
  std::string cyrillic;
  for (int i = 0; i < 7000; ++i) cyrillic += "ж";
  const std::string cut = news::clean_text(cyrillic);
  EXPECT_EQ(util::utf8_length(cut), 6000u);
  EXPECT_EQ(cut.size(), 12000u);
}

TEST(NewsItem, MembersFlagsImageAndSafeAddresses) {
  const auto& patch = news::patch_pattern();
  // date is in seconds and gid is a number. tags mixes a string with a number, and contents holds
  // a bbcode image before a clan location image.
  json::Value item = {{"gid", 123},
                      {"title", "Gameplay Update 7.38"},
                      {"url", "https://store.steampowered.com/news/1"},
                      {"date", 1700000000},
                      {"feedlabel", ""},
                      {"author", "Valve"},
                      {"feedname", "steam_community_announcements"},
                      {"tags", json::Value::array({"patchnotes", 5})},
                      {"contents", "[img]https://i/a.png[/img] {STEAM_CLAN_LOC_IMAGE}/9/p.jpg [h1]Hi[/h1]"}};
  const json::Value n = news::parse_news_item(patch, item);
  std::vector<std::string> keys;
  for (auto& [k, v] : n.items()) keys.push_back(k);
  // The output keys come out in this fixed order, whatever order the input uses.
  EXPECT_EQ(keys,
            (std::vector<std::string>{"id", "title", "url", "date", "source", "official", "patch", "image", "text"}));
  // The numeric gid becomes a string, and seconds become milliseconds: 1700000000 becomes
  // 1700000000000.
  EXPECT_EQ(n["id"], "123");
  EXPECT_EQ(n["date"], 1700000000000);
  // With an empty feedlabel, the author becomes the source.
  EXPECT_EQ(n["source"], "Valve");
  EXPECT_EQ(n["official"], true);
  EXPECT_EQ(n["patch"], true);
  // The image comes from the clan placeholder, whose path is joined to kClanImageBase. The bbcode
  // image only stays in the text, and the placeholder is removed from it.
  EXPECT_EQ(n["image"], std::string(news::kClanImageBase) + "9/p.jpg");
  EXPECT_EQ(n["text"], "https://i/a.png Hi");

  struct Case {
    const char* name;
    json::Value item;
    const char* key;
    json::Value value;
  };
  // A non-object item still yields defaults, such as source "Steam" and an empty id. Only https
  // addresses are kept. A fractional or out-of-range date becomes 0. tags counts only as an array,
  // so the string "patch" marks nothing. A null gid becomes the text "null".
  const std::vector<Case> cases{
      {"not an object", json::Value::array(), "source", "Steam"},
      {"not an object: empty id", 5, "id", ""},
      {"javascript url dropped", {{"url", "javascript:alert(1)"}}, "url", ""},
      {"http url dropped", {{"url", "http://x"}}, "url", ""},
      {"file image never", {{"contents", "<img src=\"file:///etc/passwd\">"}}, "image", nullptr},
      {"html image", {{"contents", "<img alt=1 src=\"http://i/b.gif\">"}}, "image", "http://i/b.gif"},
      {"fraction date", {{"date", 1.5}}, "date", 0},
      {"date beyond range", {{"date", 18446744073709551615ull}}, "date", 0},
      {"Russian patch word", {{"title", "ОБНОВЛЕНИЕ клиента"}}, "patch", true},
      {"no patch", {{"title", "Tournament"}, {"tags", "patch"}}, "patch", false},
      {"patch in tags", {{"title", "News"}, {"tags", {"x", "Updated"}}}, "patch", true},
      {"updates feed", {{"feedname", "x_steam_updates"}}, "official", true},
      {"other feed", {{"feedname", "pcgamer"}}, "official", false},
      {"feed label first", {{"feedlabel", "Community"}, {"author", "A"}}, "source", "Community"},
      {"null gid", {{"gid", nullptr}}, "id", "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(news::parse_news_item(patch, c.item)[c.key], c.value) << c.name;
}

// Wraps the items in the appnews.newsitems shape and returns it as a JSON string.
std::string feed(std::initializer_list<json::Value> items) {
  json::Value list = json::Value::array();
  for (const auto& i : items) list.push_back(i);
  return json::Value{{"appnews", {{"newsitems", list}}}}.dump();
}

// The feedname alone decides official: the announcements feed is official and any other feed is
// not.
json::Value news_item(const std::string& gid, bool official, const std::string& title) {
  return {{"gid", gid}, {"title", title}, {"feedname", official ? "steam_community_announcements" : "pcgamer"}};
}

struct NewsFixture : test::CatalogFixture {
  // Base members are built first, so the mirror exists before its base address is put into the
  // environment for the fixture's lifetime.
  test::ScopedEnv api{"ZELV_STEAM_API_BASE", mirror.base()};
  void serve(const std::string& body, int status = 200) {
    // Later requests to the news path get this status and body until the next call replaces them.
    mirror.set("/ISteamNews/GetNewsForApp/v2/", test::Route{status, body});
  }
  std::optional<std::string> seen() { return state().newsSeen; }
};

TEST(NewsLoad, CacheFreshnessOfflineAndErrors) {
  // An age counts as fresh only in [0, 900000) ms. So 899999 is fresh, 900000 is not, and a
  // negative age, meaning a fetch dated in the future, is not.
  for (auto [age, fresh] :
       std::vector<std::pair<std::int64_t, bool>>{{0, true}, {899'999, true}, {900'000, false}, {-1, false}})
    EXPECT_EQ(news_fresh(5'000'000 - age, 5'000'000), fresh) << age;

  NewsFixture f;
  f.serve("", 500);
  // With nothing cached yet, an HTTP error comes back as ok false, with the status in the message.
  EXPECT_EQ(f.call("newsLoad"), (json::Value{{"ok", false}, {"error", "Steam ответил ошибкой HTTP 500"}}));
  f.serve(feed({news_item("b", false, "Blog"), news_item("a", true, "Patch 7.38")}));
  json::Value got = f.call("newsLoad");
  ASSERT_EQ(got["ok"], true);
  ASSERT_EQ(got["items"].size(), 2u);
  // newsSeen takes the newest official item, even when a non-official item is listed above it.
  EXPECT_EQ(f.seen(), "a") << "the newest official item, the one the check compares with";
  // Clearing the request log first lets the empty log prove that this load made no request.
  f.mirror.clear_asked();
  EXPECT_EQ(f.call("newsLoad")["items"], got["items"]);
  EXPECT_TRUE(f.mirror.asked().empty()) << "fresh: served from the cache";
  f.serve("", 503);
  // The true argument forces a refetch. The fetch fails with 503, so the cached items come back
  // with offline set.
  EXPECT_EQ(f.call("newsLoad", json::Value::array({true})),
            (json::Value{{"ok", true}, {"items", got["items"]}, {"offline", true}}));
  // A list dated in the future is not fresh.
  f.ctl->news.lock()->fetched_at_ms = fsutil::now_ms() + 600'000;
  f.mirror.clear_asked();
  EXPECT_EQ(f.call("newsLoad")["offline"], true);
  EXPECT_EQ(f.mirror.asked().size(), 1u);
  // No appnews at all: an empty list, newsSeen untouched.
  f.serve("{}");
  EXPECT_EQ(f.call("newsLoad", json::Value::array({true})),
            (json::Value{{"ok", true}, {"items", json::Value::array()}}));
  EXPECT_EQ(f.seen(), "a");
}

TEST(NewsCheck, FirstCheckRecordsNewPatchNotifiesOnce) {
  NewsFixture f;
  f.serve(feed({news_item("n1", false, "Blog"), news_item("p1", true, "Patch 7.37")}));
  // The first check, made with no newsSeen, only records p1.
  news_check_job(f.ctl);
  EXPECT_EQ(f.seen(), "p1");
  EXPECT_TRUE(f.host->notifications().empty()) << "the first check only records";

  f.serve(feed({news_item("p2", true, "Gameplay Patch 7.38"), news_item("p1", true, "Patch 7.37")}));
  news_check_job(f.ctl);
  // Two checks run on the same feed, and only the first announces p2, because it moves newsSeen to
  // p2.
  news_check_job(f.ctl);
  // Notifications are read only after flush_host.
  f.ctl->flush_host();
  EXPECT_EQ(f.host->notifications(),
            (std::vector<std::pair<std::string, std::string>>{{"Вышло обновление Dota 2", "Gameplay Patch 7.38"}}));
  EXPECT_EQ(f.seen(), "p2");

  // A blog post above the announced patch, the news loaded by the page between two checks: the
  // patch is not announced a second time.
  f.serve(feed({news_item("x", false, "Blog"), news_item("p2", true, "Gameplay Patch 7.38")}));
  // A forced newsLoad also moves newsSeen to the newest official item, here p2 below post x, so
  // the check that follows finds nothing new.
  EXPECT_EQ(f.call("newsLoad", json::Value::array({true}))["ok"], true);
  EXPECT_EQ(f.seen(), "p2");
  news_check_job(f.ctl);
  f.ctl->flush_host();
  EXPECT_EQ(f.host->notifications().size(), 1u);
  // A new patch behind a newer blog post is announced by the check.
  f.serve(feed({news_item("y", false, "Blog"), news_item("p3", true, "Patch 7.39")}));
  news_check_job(f.ctl);
  f.ctl->flush_host();
  ASSERT_EQ(f.host->notifications().size(), 2u);
  EXPECT_EQ(f.host->notifications().back(),
            (std::pair<std::string, std::string>{"Вышло обновление Dota 2", "Patch 7.39"}));
  EXPECT_EQ(f.seen(), "p3");
  // A patch that the page showed, on top of the list or behind a post, is not announced afterwards.
  for (const auto& [id, list] : std::vector<std::pair<std::string, std::string>>{
           {"p4", feed({news_item("p4", true, "Patch 7.40"), news_item("y", false, "Blog")})},
           {"p5", feed({news_item("z", false, "Blog"), news_item("p5", true, "Patch 7.41")})}}) {
    f.serve(list);
    EXPECT_EQ(f.call("newsLoad", json::Value::array({true}))["ok"], true);
    news_check_job(f.ctl);
    f.ctl->flush_host();
    EXPECT_EQ(f.host->notifications().size(), 2u) << id;
    EXPECT_EQ(f.seen(), id);
  }

  // Not a patch, switched off, or notifications off: newsSeen moves, nothing is shown.
  struct Case {
    const char* name;
    json::Value top;
    bool news_notify;
    bool notifications;
  };
  // Each case moves newsSeen to the top item's gid but shows nothing: the title has no patch word,
  // newsNotify is off, or notifications are off. Each case sets both switches, so no setting leaks
  // from the previous case.
  for (const Case& c : std::vector<Case>{{"not a patch", news_item("q1", true, "Tournament"), true, true},
                                         {"newsNotify off", news_item("q2", true, "Patch 8"), false, true},
                                         {"notifications off", news_item("q3", true, "Patch 9"), true, false}}) {
    f.ctl->lock_state()->library.state.settings.newsNotify = c.news_notify;
    f.ctl->notifications = c.notifications;
    f.serve(feed({c.top}));
    news_check_job(f.ctl);
    f.ctl->flush_host();
    EXPECT_EQ(f.host->notifications().size(), 2u) << c.name;
    EXPECT_EQ(f.seen(), c.top["gid"]) << c.name;
  }
  // A failed fetch changes nothing.
  f.serve("", 500);
  news_check_job(f.ctl);
  EXPECT_EQ(f.seen(), "q3");
}

TEST(Changelog, NewestEntryIsTheBuildsVersion) {
  // The changelog must be a non-empty array whose first entry equals ZELV_VERSION.
  auto doc = json::parse(features::changelog_document());
  ASSERT_TRUE(doc);
  ASSERT_TRUE(doc->is_array());
  ASSERT_FALSE(doc->empty());
  EXPECT_EQ((*doc)[0]["version"], ZELV_VERSION);
  for (const json::Value& e : *doc) {
    // Every entry needs ru and en item lists of equal length and a date in YYYY-MM-DD form.
    EXPECT_TRUE(e["ru"].is_array() && e["en"].is_array() && e["ru"].size() == e["en"].size()) << e["version"];
    EXPECT_TRUE(RE2::FullMatch(e["date"].get<std::string>(), "\\d{4}-\\d{2}-\\d{2}")) << e["version"];
  }
  // Entries must run strictly newest first, with each version comparing greater than the one after
  // it.
  for (std::size_t i = 1; i < doc->size(); ++i)
    EXPECT_GT(
        updater::compare_versions((*doc)[i - 1]["version"].get<std::string>(), (*doc)[i]["version"].get<std::string>()),
        0);
}

TEST(Changelog, WhatsNewBetweenSeenAndRunningAndMarkSeen) {
  NewsFixture f;  // running version 2.2.2
  // Calls whatsNew with the all flag and collects the version of each entry it returns.
  auto versions = [&](bool all) {
    std::vector<std::string> out;
    for (auto& e : f.call("whatsNew", json::Value::array({all}))) out.push_back(e["version"]);
    return out;
  };
  auto set_seen = [&](std::optional<std::string> v) { f.ctl->lock_state()->library.state.seenVersion = v; };
  // With no seenVersion, whatsNew without the flag returns nothing, while all returns every one of
  // the 8 entries.
  set_seen(std::nullopt);
  EXPECT_TRUE(versions(false).empty());
  EXPECT_EQ(versions(true).size(), 8u);
  set_seen("1.4.0");
  // From 1.4.0, the result is every entry newer than the seen version up to the running one,
  // newest first. A seen version equal to or newer than the running one gives nothing.
  EXPECT_EQ(versions(false), (std::vector<std::string>{"2.2.2", "2.2.1", "2.2.0", "2.1.0", "2.0.0", "1.5.0"}));
  set_seen("2.2.2");
  EXPECT_TRUE(versions(false).empty());
  set_seen("3.0.0");
  EXPECT_TRUE(versions(false).empty());
  set_seen("2.2.1");
  // With no argument, whatsNew from 2.2.1 returns one entry, with its items in the current
  // language.
  json::Value one = f.call("whatsNew");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_TRUE(one[0]["items"][0].get<std::string>().starts_with("Каталог"));
  i18n::set_lang("en");
  EXPECT_TRUE(f.call("whatsNew")[0]["items"][0].get<std::string>().starts_with("The catalog"));
  i18n::set_lang("ru");
  set_seen(std::nullopt);
  // markSeen returns null and records the running version.
  EXPECT_EQ(f.call("markSeen"), json::Value(nullptr));
  EXPECT_EQ(f.state().seenVersion, "2.2.2");

  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  // Parts compare numerically, so 2.10.0 is greater than 2.9.0. A missing part counts as 0, so 2.2
  // equals 2.2.0 and an empty string equals 0.0.0. A non-numeric x compares like 0 here, and a
  // fourth part is not counted here.
  for (const Case& c : std::vector<Case>{{"2.10.0", "2.9.0", 1},
                                         {"2.2", "2.2.0", 0},
                                         {"2.2.2.1", "2.2.2", 0},
                                         {"1.x.0", "1.0.0", 0},
                                         {"1.4.0", "2.2.2", -1},
                                         {"", "0.0.0", 0}}) {
    // Only the sign of the result is checked.
    const long long r = updater::compare_versions(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
}

}  // namespace
