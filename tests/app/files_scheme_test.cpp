// The files scheme's two routes: library previews and dropped files, and the one 404 for the rest.
#include <gtest/gtest.h>

#include <set>

#include "app/files_scheme.hpp"
#include "support/temp_dir.hpp"

namespace zelv::app {
namespace {

namespace fs = std::filesystem;

// The fixture builds a library with mixed-case image extensions, non-image files, a folder named
// like an image and two links. One link leads outside the library and one leads to a file inside
// it. It also builds a drop folder whose listed paths include one that does not exist and one
// folder.
class FilesScheme : public ::testing::Test {
 protected:
  void SetUp() override {
    lib_ = dir_ / "data" / "library";
    test::write_file(lib_ / "m1" / "preview.PNG", "png");
    test::write_file(lib_ / "m1" / "shot.JpEg", "jpg");
    test::write_file(lib_ / "m1" / "a b.webp", "webp");
    test::write_file(lib_ / "m1" / "state.json", "{}");
    test::write_file(lib_ / "m1" / "clip.mp4", "mp4");
    test::write_file(lib_ / "x.png", "root png");
    test::write_file(dir_ / "data" / "outside.png", "secret");
    fs::create_directories(lib_ / "m1" / "dir.png");
    // This link leads outside the library, so serving it must give 404 even though its target is a
    // readable image.
    fs::create_symlink(dir_ / "data" / "outside.png", lib_ / "m1" / "link.png");
    // This link stays inside the library. It is served with the type its own name gives (gif) and
    // the body of its target (`png`).
    fs::create_symlink(lib_ / "m1" / "preview.PNG", lib_ / "m1" / "inner.gif");
    test::write_file(dir_ / "drop" / "v.mkv", "mkv");
    test::write_file(dir_ / "drop" / "a+b.webm", "webm");
    test::write_file(dir_ / "drop" / "notes.txt", "txt");
    fs::create_directories(dir_ / "drop" / "folder");
    // `gone.webm` is listed but never written, and `folder` is a directory. Both check that being
    // listed is not enough to be served.
    for (const char* name : {"v.mkv", "a+b.webm", "notes.txt", "gone.webm", "folder"})
      dropped_.insert((dir_ / "drop" / name).string());
  }
  // Passing no library path models the state before a controller exists. The drop check matches
  // the exact path string against the listed set.
  FilesAnswer get(const std::string& uri, bool with_library = true) {
    return route_files_request(uri, with_library ? std::optional<fs::path>(lib_) : std::nullopt,
                               [this](const std::string& p) { return dropped_.contains(p); });
  }
  std::string drop_uri(const std::string& name) {
    std::string enc;
    for (unsigned char c : (dir_ / "drop" / name).string()) {
      if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_') {
        enc += static_cast<char>(c);
      } else {
        char buf[4];
        // Four bytes hold `%`, two hex digits and the terminator.
        std::snprintf(buf, sizeof buf, "%%%02X", c);
        enc += buf;
      }
    }
    return "zelv://localhost/drop?path=" + enc;
  }

  test::TempDir dir_;
  fs::path lib_;
  std::set<std::string> dropped_;
};

// The cases pin down the library route. Extensions match in any case. An escaped `/` acts as a
// separator, and empty or `.` segments are ignored. A leading `..` stays at the library root.
// Paths that end outside the library, non-image types, folders, missing files, escaped backslashes
// and a wrongly cased prefix all give 404.
TEST_F(FilesScheme, LibraryRoute) {
  struct Case {
    std::string path;
    std::string type;  // empty: 404
    std::string body;
  };
  const std::vector<Case> cases = {
      {"/library/m1/preview.PNG", "image/png", "png"},
      {"/library/m1/shot.JpEg", "image/jpeg", "jpg"},
      {"/library/m1/a%20b.webp", "image/webp", "webp"},
      {"/library/m1%2Fpreview.PNG", "image/png", "png"},
      {"/library//m1/./preview.PNG", "image/png", "png"},
      {"/library/../x.png", "image/png", "root png"},
      {"/library/m1/inner.gif", "image/gif", "png"},
      {"/library/m1/../../state.json", "", ""},
      {"/library/m1/clip.mp4", "", ""},
      {"/library/m1/state.json", "", ""},
      {"/library/m1/missing.png", "", ""},
      {"/library/m1/dir.png", "", ""},
      {"/library/m1/link.png", "", ""},
      {"/library/..%2F..%2Foutside.png", "", ""},
      {"/library/m1%5C..%5C..%5Coutside.png", "", ""},
      {"/library/", "", ""},
      {"/library//", "", ""},
      {"/Library/m1/preview.PNG", "", ""},
      {"/library", "", ""},
      {"/", "", ""},
      {"/other/x.png", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto a = get("zelv://localhost" + c.path);
    if (c.type.empty()) {
      EXPECT_EQ(a.status, 404);
    } else {
      ASSERT_EQ(a.status, 200);
      EXPECT_EQ(a.content_type, c.type);
      EXPECT_EQ(test::read_file(a.file), c.body);
    }
  }
  // Without a library path even a valid preview request is refused.
  EXPECT_EQ(get("zelv://localhost/library/m1/preview.PNG", false).status, 404) << "before the controller exists";
}

// A drop request is served only for a path the callback lists that is also an existing regular
// file. The route must be exactly `/drop`, in that case and without a trailing slash.
TEST_F(FilesScheme, DropRoute) {
  struct Case {
    std::string what, uri;
    std::string type;  // empty: 404
  };
  const std::vector<Case> cases = {
      {"dropped video", drop_uri("v.mkv"), "video/x-matroska"},
      {"plus sign sent escaped", drop_uri("a+b.webm"), "video/webm"},
      {"other types as bytes", drop_uri("notes.txt"), "application/octet-stream"},
      {"first path pair wins", "zelv://localhost/drop?x=1&path=" + drop_uri("v.mkv").substr(27) + "&path=zzz",
       "video/x-matroska"},
      {"raw plus means a space", "zelv://localhost/drop?path=" + (dir_ / "drop" / "a+b.webm").string(), ""},
      {"never dropped", "zelv://localhost/drop?path=" + (lib_ / "x.png").string(), ""},
      {"dropped then deleted", drop_uri("gone.webm"), ""},
      {"a dropped folder", drop_uri("folder"), ""},
      {"no query", "zelv://localhost/drop", ""},
      {"route is exact", "zelv://localhost/drop/?path=" + drop_uri("v.mkv").substr(27), ""},
      {"route case", "zelv://localhost/Drop?path=" + drop_uri("v.mkv").substr(27), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto a = get(c.uri);
    if (c.type.empty()) {
      EXPECT_EQ(a.status, 404);
    } else {
      ASSERT_EQ(a.status, 200);
      EXPECT_EQ(a.content_type, c.type);
    }
  }
}

// Extensions match in any case, and `m4v` shares the mp4 type. A name that is only `.png`, a name
// with no extension and an unknown extension all fall back to raw bytes.
TEST_F(FilesScheme, ContentTypes) {
  struct Case {
    std::string name, type;
  };
  for (const auto& c : {Case{"a.png", "image/png"}, Case{"a.JPG", "image/jpeg"}, Case{"a.jpeg", "image/jpeg"},
                        Case{"a.gif", "image/gif"}, Case{"a.bmp", "image/bmp"}, Case{"a.webp", "image/webp"},
                        Case{"a.mp4", "video/mp4"}, Case{"a.m4v", "video/mp4"}, Case{"a.mov", "video/quicktime"},
                        Case{"a.mkv", "video/x-matroska"}, Case{"a.avi", "video/x-msvideo"},
                        Case{"a.webm", "video/webm"}, Case{".png", "application/octet-stream"},
                        Case{"noext", "application/octet-stream"}, Case{"a.txt", "application/octet-stream"}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(files_mime(c.name), c.type);
  }
}

}  // namespace
}  // namespace zelv::app
