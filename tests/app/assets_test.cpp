// The page's files compiled into the program and the policy they are served with.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <sstream>

#include "app/assets.hpp"
#include "app/config.hpp"
#include "controller/catalog/catalog_mirrors.hpp"
#include "support/temp_dir.hpp"

namespace zelv::app {
namespace {

// Walks the page source folder. Every regular file except the README must be found by its key with
// the same bytes. The sorted keys must then equal the table's paths in order, which shows the
// table is sorted and holds nothing extra. At least one entry must be stored deflated.
TEST(Assets, EveryFileOfThePageFolderIsInTheTableWithItsBytes) {
  const std::filesystem::path root = ZELV_UI_SOURCE_DIR;
  std::vector<std::string> on_disk;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    // The folder's README is for its engineers, not a page file.
    if (!e.is_regular_file() || e.path().filename() == "README.md") continue;
    // The key is "/" plus the path relative to the root with forward slashes, so root/js/app.js
    // becomes "/js/app.js".
    const std::string key = "/" + std::filesystem::relative(e.path(), root).generic_string();
    on_disk.push_back(key);
    SCOPED_TRACE(key);
    const auto asset = find_asset(key);
    ASSERT_TRUE(asset.has_value());
    EXPECT_TRUE(asset->bytes == test::read_file(e.path()));
  }
  // The directory iterator's order is unspecified, so the keys are sorted before they are compared
  // with the table in order.
  std::sort(on_disk.begin(), on_disk.end());
  std::vector<std::string> in_table;
  for (const auto& e : asset_entries()) in_table.emplace_back(e.path);
  EXPECT_EQ(in_table, on_disk) << "the table is sorted and holds nothing else";
  EXPECT_TRUE(std::any_of(asset_entries().begin(), asset_entries().end(), [](const AssetEntry& e) {
    return e.deflated;
  })) << "text files are stored compressed";
}

// Lookup drops a query and fragment, but is otherwise exact and case-sensitive. A key without its
// leading slash, an empty key, "/" and an unnormalized "/../" path all miss.
TEST(Assets, LookupAndTypes) {
  ASSERT_TRUE(find_asset("/index.html"));
  EXPECT_TRUE(find_asset("/index.html?x=1#y"));
  for (const char* missing : {"", "/", "index.html", "/INDEX.HTML", "/nope.js", "/../index.html"}) {
    SCOPED_TRACE(missing);
    EXPECT_FALSE(find_asset(missing));
  }
  struct Case {
    std::string path, mime;
  };
  // The type follows the extension with case ignored (".JS"). A dot in a folder name is no
  // extension, and a name without one gets application/octet-stream.
  for (const auto& c : {Case{"/index.html", "text/html; charset=utf-8"},
                        Case{"/a/b.JS", "text/javascript; charset=utf-8"}, Case{"/s.css", "text/css; charset=utf-8"},
                        Case{"/f.woff2", "font/woff2"}, Case{"/w.jpg", "image/jpeg"}, Case{"/i.ico", "image/x-icon"},
                        Case{"/x.dir/noext", "application/octet-stream"}, Case{"/x", "application/octet-stream"}}) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(asset_mime(c.path), c.mime);
  }
}

// The built-in icon must yield one PNG image for each of these nine sizes, in the icon set's own
// order.
TEST(Assets, TheWindowIconComesInEverySizeOfTheIconSet) {
  const auto ico = find_asset("/assets/app.ico");
  ASSERT_TRUE(ico);
  std::vector<int> sizes;
  for (const IconImage& image : icon_images(ico->bytes)) {
    sizes.push_back(image.size);
    EXPECT_TRUE(image.png.starts_with("\x89PNG\r\n\x1a\n")) << image.size;
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 20, 24, 32, 40, 48, 64, 128, 256}));

  // Damaged files: entries that are not PNG or reach past the end are left out.
  auto le = [](std::uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
    return out;
  };
  const std::string png = "\x89PNG\r\n\x1a\nrest";
  // A 16-byte ICO directory entry: width, height, two zero bytes, one plane, 32 bits per pixel,
  // then the data length and offset.
  auto entry = [&](int width, std::uint32_t length, std::uint32_t offset) {
    return le(width, 1) + le(width, 1) + std::string(2, '\0') + le(1, 2) + le(32, 2) + le(length, 4) + le(offset, 4);
  };
  // Reserved 0, type 1 (icon), three entries.
  const std::string header = le(0, 2) + le(1, 2) + le(3, 2);
  // Image data starts after the 6-byte header and three 16-byte entries, at byte 54.
  const std::size_t data = 6 + 3 * 16;
  // The first entry is a 12-byte PNG at 54. The second points at the 4 bytes "BMP!" at 66, which
  // are not PNG. The third's 100 bytes from 54 reach past the 70-byte end. Only the 16-pixel image
  // may survive.
  const std::string three =
      header + entry(16, png.size(), data) + entry(32, 4, data + png.size()) + entry(48, 100, data) + png + "BMP!";
  const auto kept = icon_images(three);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].size, 16);
  EXPECT_EQ(kept[0].png, png);
  // Empty input, a type-2 header with no entries, and a header claiming three entries with only
  // one (pointing into the header at offset 0) must all give no images.
  for (const std::string& broken : {std::string(), le(0, 2) + le(2, 2) + le(0, 2), header + entry(16, 1, 0)})
    EXPECT_TRUE(icon_images(broken).empty());
}

// Splits the policy on "; " and keeps each directive's name. The names must be exactly these
// eleven in this order, with no doubled spaces anywhere.
TEST(Assets, ContentSecurityPolicy) {
  const std::string csp = content_security_policy();
  std::vector<std::string> names;
  std::size_t start = 0;
  for (;;) {
    const auto end = csp.find("; ", start);
    const std::string d = csp.substr(start, end == std::string::npos ? std::string::npos : end - start);
    names.push_back(d.substr(0, d.find(' ')));
    EXPECT_EQ(d.find("  "), std::string::npos) << d;
    if (end == std::string::npos) break;
    start = end + 2;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"base-uri", "connect-src", "default-src", "font-src", "form-action",
                                             "frame-ancestors", "frame-src", "img-src", "media-src", "script-src",
                                             "style-src"}));
  EXPECT_TRUE(
      csp.starts_with("base-uri 'none'; connect-src 'self' zelv://localhost zelv:; default-src 'self'; "
                      "font-src 'self'; form-action 'none'; frame-ancestors 'none'; frame-src 'none'; "
                      "img-src 'self' data: blob: zelv://localhost zelv: https://"));
  EXPECT_TRUE(csp.ends_with("; script-src 'self'; style-src 'self' 'unsafe-inline'"));
  EXPECT_NE(csp.find("media-src 'self' blob: zelv://localhost zelv: https://"), std::string::npos);
  EXPECT_EQ(csp.find("unsafe-eval"), std::string::npos);
  EXPECT_EQ(csp.find("http:"), std::string::npos) << "nothing over plain HTTP";
  // Pictures and videos from every catalog host the back end fetches from are allowed.
  const auto sources = [&](const std::string& name) {
    const auto from = csp.find(name + " ");
    std::istringstream in(csp.substr(from, csp.find(';', from) - from));
    return std::set<std::string>(std::istream_iterator<std::string>(in), {});
  };
  const auto img = sources("img-src");
  const auto media = sources("media-src");
  for (const std::string& base : controller::json_mirror_list()) {
    const std::string origin = base.substr(0, base.find('/', base.find("://") + 3));
    EXPECT_TRUE(img.contains(origin)) << origin;
    EXPECT_TRUE(media.contains(origin)) << origin;
  }
}

// Only the host "app" of the zelvora scheme counts, with or without a path. A longer host such as
// app.evil, another host and other schemes are all refused.
TEST(Assets, OnlyTheAppOriginIsTheApp) {
  for (const auto& [url, ok] : std::vector<std::pair<std::string, bool>>{{"zelvora://app/index.html", true},
                                                                         {"zelvora://app/", true},
                                                                         {"zelvora://app", true},
                                                                         {"zelvora://app.evil/x", false},
                                                                         {"zelvora://other/", false},
                                                                         {"zelv://localhost/x", false},
                                                                         {"https://example.com/", false},
                                                                         {"about:blank", false}}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(is_app_url(url), ok);
  }
}

}  // namespace
}  // namespace zelv::app
