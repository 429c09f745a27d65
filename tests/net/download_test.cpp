/*
 * Tests download_file, which streams an HTTP body into a destination file. It reports progress
 * through a callback taking done and total bytes, and stops when a shared atomic flag is set.
 * DownloadOptions adjusts the size cap, the idle limit and the progress interval. A successful
 * result carries the path, the byte count and a name taken from the headers or the final address.
 * Every failure checked here, whether a bad status, the size cap, a stall, a cancel, a full disk
 * or no connection, leaves no file at the destination. new_download_path is checked for giving
 * distinct names in the same folder when asked in quick succession.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "core/net/download.hpp"
#include "core/net/url.hpp"
#include "i18n/i18n.hpp"
#include "net_server.hpp"
#include "support/temp_dir.hpp"

using namespace zelv::net;
using zelv::test::net_server;
using zelv::test::TempDir;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Records every progress call in order as a (done, total) pair. The lambda captures this, so the
// Calls object must outlive the download, which holds for a fixture member.
struct Calls {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> list;
  ProgressFn fn() {
    return [this](std::uint64_t done, std::uint64_t total) { list.emplace_back(done, total); };
  }
};

class NetDownload : public ::testing::Test {
 protected:
  void SetUp() override { zelv::i18n::set_lang("ru"); }
  void TearDown() override { net_server().release(); }
  std::string url(std::string_view path) { return net_server().url(path); }
  // The destination sits in a subfolder that does not exist yet, so download_file has to create
  // it. The folder-error test relies on this by blocking that subfolder with a file.
  fs::path dest() const { return tmp / "downloads" / "link-1"; }
  TempDir tmp;
  Calls calls;
};

TEST_F(NetDownload, StreamsIntoTheFileWithDeclaredSize) {
  auto r = download_file(url("/big?n=300000"), dest(), calls.fn(), nullptr);
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(r->path, dest());
  EXPECT_EQ(r->size, 300000u);
  // With no Content-Disposition header, the name is the address's last segment, without the query.
  EXPECT_EQ(r->name, "big");
  EXPECT_EQ(zelv::test::read_file(dest()), zelv::test::repeat_bytes(300000));
  ASSERT_FALSE(calls.list.empty());
  EXPECT_EQ(calls.list.back(), std::make_pair(std::uint64_t{300000}, std::uint64_t{300000}));
}

// Twenty 1024-byte pieces at 30 ms take about 0.6 s. At one call per 120 ms that allows at most 5
// + 1 calls before the final one. The final call reports the full count as both done and total.
TEST_F(NetDownload, ProgressIsThrottledAndEndsWithTheSize) {
  // About 0.6 s of pieces 30 ms apart, without a declared length.
  auto start = std::chrono::steady_clock::now();
  auto r = download_file(url("/chunked?n=20480&piece=1024&ms=30"), dest(), calls.fn(), nullptr);
  auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(r->size, 20480u);
  ASSERT_GE(calls.list.size(), 2u);
  EXPECT_EQ(calls.list.back(), std::make_pair(std::uint64_t{20480}, std::uint64_t{20480}));
  auto during = calls.list.size() - 1;
  EXPECT_LE(during, static_cast<std::size_t>(elapsed / 120ms) + 1);
  for (std::size_t i = 0; i < during; ++i) {
    // Without a declared length, the total passed during the transfer is 0.
    EXPECT_EQ(calls.list[i].second, 0u);  // no declared size
    if (i) {
      EXPECT_GT(calls.list[i].first, calls.list[i - 1].first);
    }
  }
}

TEST_F(NetDownload, EmptyBodyMakesAnEmptyFile) {
  auto r = download_file(url("/empty"), dest(), calls.fn(), nullptr);
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(r->size, 0u);
  EXPECT_TRUE(fs::exists(dest()));
  EXPECT_EQ(fs::file_size(dest()), 0u);
  // An empty body still produces a file and exactly one progress call of (0, 0).
  EXPECT_EQ(calls.list, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 0}}));
}

TEST_F(NetDownload, ReplacesAnExistingFile) {
  zelv::test::write_file(dest(), std::string(5000, 'x'));
  // An empty progress function is accepted, and the old 5000 bytes must not survive.
  ASSERT_TRUE(download_file(url("/files/a.zip"), dest(), {}, nullptr));
  EXPECT_EQ(zelv::test::read_file(dest()), "zipdata");
}

TEST_F(NetDownload, ErrorStatusCreatesNoFile) {
  auto r = download_file(url("/status/404"), dest(), calls.fn(), nullptr);
  ASSERT_FALSE(r);
  // This text differs from the client's "HTTP n". No progress call is made, because no body was
  // read.
  EXPECT_EQ(r.error().text, "Сервер ответил ошибкой 404");
  EXPECT_EQ(r.error().kind, FsErrorKind::Other);
  EXPECT_FALSE(fs::exists(dest()));
  EXPECT_TRUE(calls.list.empty());
}

TEST_F(NetDownload, SizeLimit) {
  // 4294967296 is 4 GiB.
  static_assert(kMaxDownloadSize == 4294967296ull);
  DownloadOptions small;
  small.max_size = 1000;
  // Exactly the limit is accepted.
  EXPECT_TRUE(download_file(url("/big?n=1000"), dest(), {}, nullptr, small));
  // Removed so the absence checks that follow show the refusals made no file.
  fs::remove(dest());
  // A declared length above it is refused before a file is made.
  auto declared = download_file(url("/declared?n=1001"), dest(), {}, nullptr, small);
  ASSERT_FALSE(declared);
  EXPECT_EQ(declared.error().text, "Файл слишком большой");
  EXPECT_FALSE(fs::exists(dest()));
  // Without a declared length the running count decides, and the partial file goes.
  auto counted = download_file(url("/chunked?n=5000&piece=700"), dest(), {}, nullptr, small);
  ASSERT_FALSE(counted);
  EXPECT_EQ(counted.error().text, "Файл слишком большой");
  EXPECT_FALSE(fs::exists(dest()));
  // The real limit: a declared 4 GiB + 1 is refused at once, without reading anything.
  auto huge = download_file(url("/declared?n=4294967297"), dest(), {}, nullptr);
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().text, "Файл слишком большой");
  EXPECT_FALSE(fs::exists(dest()));
}

TEST_F(NetDownload, RedirectsGiveTheFinalNameAndBody) {
  auto r = download_file(url("/hop/4"), dest(), {}, nullptr);
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(r->name, "My Mod.zip");
  EXPECT_EQ(zelv::test::read_file(dest()), "zipdata");
  // An address with an empty last segment falls back to "download" as the name.
  auto none = download_file(url("/files/"), dest(), {}, nullptr);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->name, "download");
}

TEST_F(NetDownload, NameFromContentDispositionStaysInsideTheFolder) {
  std::string v = "attachment; filename=\"a b.zip\"; filename*=UTF-8''%D0%BC%D0%BE%D0%B4.zip";
  // The /cd route sends back its v parameter as the Content-Disposition header. percent_encode_all
  // keeps the header's quotes, spaces and semicolons intact inside the query.
  auto r = download_file(url(fmt::format("/cd?v={}", percent_encode_all(v))), dest(), {}, nullptr);
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(r->name, "мод.zip");
  r = download_file(url(fmt::format("/cd?v={}", percent_encode_all("attachment; filename=\"../../../etc/evil.zip\""))),
                    dest(), {}, nullptr);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->name, "evil.zip");
}

TEST_F(NetDownload, NoConnection) {
  auto r = download_file(fmt::format("http://127.0.0.1:{}/x", zelv::test::closed_port()), dest(), {}, nullptr);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Нет связи с сервером (127.0.0.1)");
  EXPECT_FALSE(fs::exists(dest()));
  // Unlike direct_link, an ftp address is not refused up front, and the host still appears in the
  // no-connection text.
  EXPECT_EQ(download_file("ftp://example.com/x.zip", dest(), {}, nullptr).error().text,
            "Нет связи с сервером (example.com)");
  EXPECT_EQ(download_file("nonsense", dest(), {}, nullptr).error().text, "Нет связи с сервером ()");
}

TEST_F(NetDownload, StallMidBodyEndsAfterTheIdleLimit) {
  DownloadOptions idle;
  idle.idle_limit = 2s;
  auto r = download_file(url("/stall-body"), dest(), calls.fn(), nullptr, idle);
  ASSERT_FALSE(r);
  // A stalled body gives a download-specific text naming the 2 s, and the partial file is removed.
  EXPECT_EQ(r.error().text, "Загрузка прервалась: сервер не присылает данные 2 с");
  EXPECT_EQ(r.error().kind, FsErrorKind::Other);
  EXPECT_FALSE(fs::exists(dest()));
  net_server().release();

  // A server that never answers at all.
  auto head = download_file(url("/stall-head"), dest(), {}, nullptr, idle);
  ASSERT_FALSE(head);
  EXPECT_EQ(head.error().text, "Нет связи с сервером (127.0.0.1)");
}

TEST_F(NetDownload, CancelBeforeTheCallSendsNothing) {
  auto flag = std::make_shared<std::atomic<bool>>(true);
  int before = net_server().requests();
  // The flag is already set, so the call fails as Cancelled before the server sees a request.
  auto r = download_file(url("/big"), dest(), {}, flag);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (FsError{"Загрузка отменена", FsErrorKind::Cancelled}));
  EXPECT_EQ(net_server().requests(), before);
  EXPECT_FALSE(fs::exists(dest()));
}

TEST_F(NetDownload, CancelTakesEffectWhileNoBytesArrive) {
  for (const char* path : {"/stall-body", "/stall-head"}) {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    int stalls = net_server().stalls();
    std::chrono::steady_clock::time_point set_at;
    // The canceller waits until the server reports one more stall, then waits 100 ms and sets the
    // flag. The download must end within 1 s of that, far sooner than the default idle limit
    // would.
    std::thread canceller([&] {
      ASSERT_TRUE(net_server().wait_stalls(stalls + 1));
      std::this_thread::sleep_for(100ms);
      set_at = std::chrono::steady_clock::now();
      flag->store(true);
    });
    auto r = download_file(url(path), dest(), {}, flag);  // idle limit left at its default
    auto ended = std::chrono::steady_clock::now();
    canceller.join();
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(r.error().kind, FsErrorKind::Cancelled) << path;
    EXPECT_EQ(r.error().text, "Загрузка отменена");
    EXPECT_LT(ended - set_at, 1s) << path;
    EXPECT_FALSE(fs::exists(dest())) << path;
    net_server().release();
  }
}

TEST_F(NetDownload, CancelAsTheLastBytesArriveDiscardsTheFile) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  DownloadOptions every;
  // A zero interval makes the callback run on every piece, the last one included. Setting the flag
  // there cancels after every byte has arrived, and the finished file is still deleted.
  every.progress_interval = 0ms;
  auto r = download_file(
      url("/files/a.zip"), dest(), [&](std::uint64_t, std::uint64_t) { flag->store(true); }, flag, every);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, FsErrorKind::Cancelled);
  EXPECT_FALSE(fs::exists(dest()));
}

TEST_F(NetDownload, DiskFullDeletesThePartialFileAndKeepsTheKind) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  fs::create_directories(dest().parent_path());
  // Writes through the link fail with no space left, so the result must carry DiskFull.
  fs::create_symlink("/dev/full", dest());  // every write to it fails with "no space left"
  auto r = download_file(url("/big?n=5000"), dest(), {}, nullptr);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, FsErrorKind::DiskFull);
  // symlink_status checks the link itself, so this shows the link was removed while /dev/full
  // stayed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dest())));
  EXPECT_TRUE(fs::exists("/dev/full"));
}

TEST_F(NetDownload, FolderThatCannotBeMadeIsAFileError) {
  zelv::test::write_file(tmp / "downloads", "a file where the folder should be");
  auto r = download_file(url("/big"), dest(), {}, nullptr);
  ASSERT_FALSE(r);
  // The operating system's error text is kept, and the blocking file is left in place.
  EXPECT_NE(r.error().text.find("os error"), std::string::npos) << r.error().text;
  EXPECT_TRUE(fs::is_regular_file(tmp / "downloads"));  // nothing deleted
}

TEST_F(NetDownload, ParallelDownloads) {
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] {
      // Each thread writes to its own target, so the four downloads do not share a file.
      auto target = tmp / fmt::format("p{}", i);
      auto r = download_file(url("/big?n=200000"), target, {}, nullptr);
      if (r && r->size == 200000 && fs::file_size(target) == 200000) ++ok;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), 4);
}

TEST(NetDownloadPath, NamesAskedForInOneMillisecondDiffer) {
  TempDir tmp;
  std::set<fs::path> names;
  std::vector<fs::path> list;
  // 500 names are asked for in a tight loop, so many fall within one millisecond. All must differ,
  // sit directly in the given folder and start with the given prefix and a dash.
  for (int i = 0; i < 500; ++i) list.push_back(new_download_path(tmp.path(), "link"));
  names.insert(list.begin(), list.end());
  EXPECT_EQ(names.size(), list.size());
  for (const auto& p : list) {
    EXPECT_EQ(p.parent_path(), tmp.path());
    EXPECT_TRUE(p.filename().string().starts_with("link-"));
  }
}

}  // namespace
