/*
 * Tests direct_link, which turns share pages of several file hosts into direct download addresses,
 * strips query parameters or rewrites hosts as needed, and passes other http(s) links through in
 * parsed form. It also tests refusals of input that is not a web link, and query_without_dl on its
 * own. The public cloud disk case is resolved through an HTTP interface whose address LinkOptions
 * lets the test point at the local server. download_file_name and safe_file_name are tested here
 * as well: they choose a download's file name from a Content-Disposition header or the final
 * address and reduce it to one plain name. Error texts are compared in Russian, as set by the
 * fixture.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/net/direct_link.hpp"
#include "core/net/download.hpp"
#include "i18n/i18n.hpp"
#include "net_server.hpp"

using namespace zelv::net;
using zelv::test::net_server;
using namespace std::chrono_literals;

namespace {

class NetDirectLink : public ::testing::Test {
 protected:
  void SetUp() override { zelv::i18n::set_lang("ru"); }
};

// One input link and the exact address direct_link must return for it.
struct LinkCase {
  const char* link;
  const char* direct;
};

TEST_F(NetDirectLink, RewritesTheFileHostsAndLeavesOtherLinks) {
  const LinkCase cases[] = {
      // machine-learning data hub: file pages become downloads, query and fragment dropped
      {"https://huggingface.co/user/repo/blob/main/mods/a.zip?x=1#top",
       "https://huggingface.co/user/repo/resolve/main/mods/a.zip?download=true"},
      {"https://www.www.huggingface.co/u/r/blob/main/blob/x.vpk",
       "https://huggingface.co/u/r/resolve/main/resolve/x.vpk?download=true"},
      {"https://huggingface.co/u/r/blob/blob/x", "https://huggingface.co/u/r/resolve/blob/x?download=true"},
      {"https://huggingface.co/u/r/tree/main", "https://huggingface.co/u/r/tree/main"},
      // file-sharing service: dl=1 last, other pairs kept in order, fragment kept
      {"https://www.dropbox.com/s/abc/mod.zip?dl=0&rlkey=xyz&st=5",
       "https://www.dropbox.com/s/abc/mod.zip?rlkey=xyz&st=5&dl=1"},
      {"https://dropbox.com/s/abc/mod.zip", "https://dropbox.com/s/abc/mod.zip?dl=1"},
      {"https://dl.dropbox.com/s/a/b.zip?name=a%20b&dl=0&dl=7#frag",
       "https://dl.dropbox.com/s/a/b.zip?name=a+b&dl=1#frag"},
      {"https://www.dropbox.com/scl/fi/x/m.zip?e=1&dl=", "https://www.dropbox.com/scl/fi/x/m.zip?e=1&dl=1"},
      {"https://notdropbox.com/x.zip?dl=0", "https://notdropbox.com/x.zip?dl=0"},
      // cloud drive: an id in the path, else an id pair
      {"https://drive.google.com/file/d/1AbC-def_GhIjK/view?usp=sharing",
       "https://drive.usercontent.google.com/download?id=1AbC%2Ddef%5FGhIjK&export=download&confirm=t"},
      {"https://drive.google.com/open?usp=x&id=XYZ%2B12",
       "https://drive.usercontent.google.com/download?id=XYZ%2B12&export=download&confirm=t"},
      {"https://docs.google.com/uc?export=download&id=abc_def",
       "https://drive.usercontent.google.com/download?id=abc%5Fdef&export=download&confirm=t"},
      {"https://www.drive.google.com/d/short/view", "https://www.drive.google.com/d/short/view"},
      {"https://drive.google.com/drive/folders", "https://drive.google.com/drive/folders"},
      // code-hosting site: file pages to the raw host
      {"https://github.com/owner/repo/blob/main/mods/a.vpk",
       "https://raw.githubusercontent.com/owner/repo/main/mods/a.vpk"},
      {"https://www.github.com/o/r/raw/v1.2/x.zip?raw=true#l", "https://raw.githubusercontent.com/o/r/v1.2/x.zip"},
      {"https://github.com/o/r/releases/download/v1/x.zip", "https://github.com/o/r/releases/download/v1/x.zip"},
      {"https://github.com/o/r/blob/", "https://github.com/o/r/blob/"},
      {"https://gist.github.com/o/r/blob/main/x", "https://gist.github.com/o/r/blob/main/x"},
      // anything else: the parsed address
      {"https://Example.COM/Path/a.zip", "https://example.com/Path/a.zip"},
      {"http://example.com", "http://example.com/"},
      {"https://example.com/a b.zip", "https://example.com/a%20b.zip"},
      {" \n\thttps://example.com/a.zip\xC2\xA0\xE3\x80\x80 \r\n", "https://example.com/a.zip"},
      {"https://disk.yandex.co.uk/d/x", "https://disk.yandex.co.uk/d/x"},
      {"https://disk.yandex.ru.example.com/d/x", "https://disk.yandex.ru.example.com/d/x"},
  };
  // Every case must succeed, including those that come back unchanged, so a failure message shows
  // which link and why.
  for (const auto& c : cases) {
    auto r = direct_link(c.link);
    ASSERT_TRUE(r) << c.link << ": " << r.error().text;
    EXPECT_EQ(*r, c.direct) << c.link;
  }
}

TEST_F(NetDirectLink, RefusesWhatIsNotAWebLink) {
  // Text with no scheme gets one message. A scheme other than http or https gets another.
  const std::pair<const char*, const char*> cases[] = {
      {"", "Это не похоже на ссылку"},
      {"   ", "Это не похоже на ссылку"},
      {"example.com/a.zip", "Это не похоже на ссылку"},
      {"just some words", "Это не похоже на ссылку"},
      {"ftp://example.com/a.zip", "Нужна ссылка, начинающаяся с http:// или https://"},
      {"file:///home/u/a.zip", "Нужна ссылка, начинающаяся с http:// или https://"},
      {"mailto:someone@example.com", "Нужна ссылка, начинающаяся с http:// или https://"},
  };
  for (const auto& [link, text] : cases) {
    auto r = direct_link(link);
    ASSERT_FALSE(r) << link;
    EXPECT_EQ(r.error().text, text) << link;
  }
  zelv::i18n::set_lang("en");
  // The English text is only checked to be non-empty.
  EXPECT_FALSE(direct_link("example.com").error().text.empty());
}

TEST_F(NetDirectLink, QueryWithoutDl) {
  QueryPairs pairs{{"a", "1"}, {"dl", "0"}, {"DL", "x"}, {"b", "2 3"}, {"dl", ""}};
  // Only keys exactly "dl" are removed, whatever their value, so "DL" survives. The remaining
  // pairs keep their order.
  EXPECT_EQ(query_without_dl(pairs), (QueryPairs{{"a", "1"}, {"DL", "x"}, {"b", "2 3"}}));
}

TEST_F(NetDirectLink, PublicCloudDiskIsResolvedThroughItsInterface) {
  LinkOptions local;
  // The local /disk route stands in for the disk's interface. It answers with "direct:" plus the
  // key it was given, which shows the key is the parsed link rather than the raw text.
  local.disk_api = net_server().url("/disk");
  // The key is the parsed link; the interface's answer is the address.
  for (const char* link :
       {"https://disk.yandex.ru/d/AbC", "https://www.disk.yandex.com/i/x?y=1", "https://yadi.sk/d/q"}) {
    auto r = direct_link(link, local);
    ASSERT_TRUE(r) << link << ": " << r.error().text;
    EXPECT_EQ(*r, std::string("direct:") + parse_url(link)->text) << link;
  }
  // A closed link or a folder gives its own text. An answer that is not JSON, has no href, or has
  // a numeric href gives the no-link text that yandex_no_link_error returns.
  const std::pair<const char*, const char*> failures[] = {
      {"https://disk.yandex.ru/d/closed", "Яндекс Диск не отдал файл (ссылка закрыта или это папка)"},
      {"https://disk.yandex.ru/d/notjson", "Яндекс Диск не отдал ссылку на файл"},
      {"https://disk.yandex.ru/d/nohref", "Яндекс Диск не отдал ссылку на файл"},
      {"https://disk.yandex.ru/d/numhref", "Яндекс Диск не отдал ссылку на файл"},
  };
  for (const auto& [link, text] : failures) {
    auto r = direct_link(link, local);
    ASSERT_FALSE(r) << link;
    EXPECT_EQ(r.error().text, text) << link;
  }
  EXPECT_EQ(yandex_no_link_error().text, "Яндекс Диск не отдал ссылку на файл");

  LinkOptions gone;
  gone.disk_api = fmt::format("http://127.0.0.1:{}", zelv::test::closed_port());
  // An interface that cannot be reached gives a third, separate text.
  EXPECT_EQ(direct_link("https://disk.yandex.ru/d/AbC", gone).error().text, "Яндекс Диск не отвечает");
}

// The extended filename* parameter wins over filename unless its percent bytes are not valid
// UTF-8. A plain filename carrying raw non-ASCII bytes is passed over for the address's last
// segment. With no usable name at all, the result is "download".
TEST(NetFileName, FromContentDispositionOrTheFinalAddress) {
  const struct {
    const char* disposition;
    const char* url;
    const char* name;
  } cases[] = {
      {"attachment; filename=\"a b.zip\"; filename*=UTF-8''%D0%BC%D0%BE%D0%B4.zip", "", "мод.zip"},
      {"attachment; filename*=utf-8''\"%D0%BC.zip\"", "", "м.zip"},
      {"attachment; filename=\"a b.zip\"", "http://h/x.bin", "a b.zip"},
      {"attachment; FileName=plain.vpk; size=3", "", "plain.vpk"},
      {"attachment; filename=\"a b.zip\"; filename*=UTF-8''%FF%FE.zip", "", "a b.zip"},
      {"attachment; filename=\"\xD0\xBC.zip\"", "http://h/files/from-url.zip", "from-url.zip"},
      {"inline", "http://h/files/My%20Mod.zip", "My Mod.zip"},
      {"", "http://h/files/My%20Mod.zip?x=1#y", "My Mod.zip"},
      {"", "http://h/files/%FF.zip", "\xEF\xBF\xBD.zip"},
      {"", "http://h/files/", "download"},
      {"", "not an address", "download"},
      // never a path: only the last component, no control characters, no dot names
      {"attachment; filename=\"../../../home/u/.bashrc\"", "", ".bashrc"},
      {"attachment; filename*=UTF-8''..%2F..%2Fx.zip", "", "x.zip"},
      {"attachment; filename=\"C:\\Windows\\x.vpk\"", "", "x.vpk"},
      {"attachment; filename*=UTF-8''a%0Ab%00c.zip", "", "abc.zip"},
      {"attachment; filename=\"..\"", "", "download"},
      {"attachment; filename=\"dir/\"", "", "download"},
      {"", "http://h/a/..%2Fb.zip", "b.zip"},
      {"", "http://h/a/%2E%2E", "download"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(download_file_name(c.disposition, c.url), c.name) << c.disposition << " | " << c.url;
}

TEST(NetFileName, SafeFileNameIsOnePlainName) {
  EXPECT_EQ(safe_file_name("mod.zip"), "mod.zip");
  // Surrounding spaces are trimmed, and "/" or "." alone cannot be a name.
  EXPECT_EQ(safe_file_name("  spaced name.zip  "), "spaced name.zip");
  EXPECT_EQ(safe_file_name("/"), "download");
  EXPECT_EQ(safe_file_name("."), "download");
  std::string longname(300, 'a');
  EXPECT_EQ(safe_file_name(longname).size(), 255u);
  std::string cyr;
  // 200 two-byte characters make 400 bytes. The cut must stay within 255 bytes and land between
  // characters, which here means an even length.
  for (int i = 0; i < 200; ++i) cyr += "я";
  std::string cut = safe_file_name(cyr);
  EXPECT_LE(cut.size(), 255u);
  EXPECT_EQ(cut.size() % 2, 0u);  // not cut inside a character
}

}  // namespace
