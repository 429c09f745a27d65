// Download throughput from a local server into a file (the body streamed through the write buffer).
#include <benchmark/benchmark.h>

#include "core/net/download.hpp"
#include "support/http_server.hpp"
#include "support/temp_dir.hpp"

namespace {

// Function-local static, so the server starts on the first call and then serves every case and
// iteration in the process.
zelv::test::HttpServer& bench_server() {
  static zelv::test::HttpServer server([](httplib::Server& s, zelv::test::HttpServer&) {
    s.Get("/blob", [](const httplib::Request& req, httplib::Response& res) {
      // The body length comes from the query's `n`; std::stoul throws if it is missing or not a
      // number.
      std::size_t n = std::stoul(req.get_param_value("n"));
      // Known-length provider: each call gets the bytes already sent as `offset` and writes at
      // most one 1 MiB block, so n = 1.5 MiB is served as 1 MiB then 0.5 MiB.
      res.set_content_provider(n, "application/octet-stream",
                               [n](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 static const std::string block(1 << 20, 'z');
                                 std::size_t len = std::min(block.size(), n - offset);
                                 return sink.write(block.data(), len);
                               });
    });
  });
  return server;
}

void BM_DownloadFile(benchmark::State& state) {
  zelv::test::TempDir tmp;
  const auto n = static_cast<std::uint64_t>(state.range(0));
  const std::string url = bench_server().url("/blob?n=" + std::to_string(n));
  for (auto _ : state) {
    // Every iteration writes to the same target path in one temporary folder.
    auto r = zelv::net::download_file(url, tmp / "file", {}, nullptr);
    // A short body counts as failure too, not just an error result.
    if (!r || r->size != n) state.SkipWithError("download failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
// 1 MiB mostly measures per-request cost; 256 MiB measures streaming throughput.
BENCHMARK(BM_DownloadFile)->Arg(1 << 20)->Arg(256 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
