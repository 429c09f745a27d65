/*
 * Registers every HTTP route the network tests request on one local server per test process, built
 * on first use. The routes cover fixed JSON and text bodies, chosen status codes, fixed-length,
 * streamed and chunked bodies, responses that stall, redirect chains, echoed Content-Disposition
 * headers and a cloud-disk resource lookup. add_net_routes is handed to the HttpServer
 * constructor. The two stalling routes call back into that same server through the self reference
 * and block in its stall(). repeat_bytes builds the bodies, and size_param reads their sizes from
 * query parameters.
 */
#pragma once
// The local server the network tests talk to: one per test process, with every route they use.
#include <chrono>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "support/http_server.hpp"

namespace zelv::test {

// Yields n bytes that cycle through the lowercase alphabet, so a test can compare a body against a
// known pattern. For example, n = 28 gives "a" through "z" and then "ab", and n = 0 gives an empty
// string.
inline std::string repeat_bytes(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

// The fallback is used only when the parameter is absent. A present value goes through std::stoul,
// so "?n=0" gives 0, not the fallback.
inline std::size_t size_param(const httplib::Request& req, const char* name, std::size_t fallback) {
  return req.has_param(name) ? std::stoul(req.get_param_value(name)) : fallback;
}

inline void add_net_routes(httplib::Server& s, HttpServer& self) {
  s.Get("/json", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"a": 1, "b": [true, null]})", "application/json");
  });
  // A JSON body that ends in the middle of an object, so parsing it fails.
  s.Get("/bad-json",
        [](const httplib::Request&, httplib::Response& res) { res.set_content("{\"a\": ", "application/json"); });
  // What the client sent, as JSON.
  s.Get("/echo-headers", [](const httplib::Request& req, httplib::Response& res) {
    // Cache-Control is echoed as a quoted string when it is sent and as JSON null when it is
    // absent, so a test can tell "not sent" from "sent empty". A missing User-Agent comes back as
    // an empty string, which is httplib's default for get_header_value.
    std::string cache =
        req.has_header("Cache-Control") ? fmt::format("\"{}\"", req.get_header_value("Cache-Control")) : "null";
    res.set_content(fmt::format(R"({{"ua": "{}", "cache": {}}})", req.get_header_value("User-Agent"), cache),
                    "application/json");
  });
  // Answers any numeric status taken from the path, with the body "nope". For example, /status/404
  // answers 404, and matches[1] is the digit group.
  s.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    res.status = std::stoi(req.matches[1]);
    res.set_content("nope", "text/plain");
  });
  // Sends fixed bytes under a quoted windows-1251 charset label in the Content-Type.
  s.Get("/text/cp1251", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("\xCF\xF0\xE8\xE2\xE5\xF2", "text/plain; charset=\"windows-1251\"");
  });
  // Raw bytes sent with no charset declared.
  s.Get("/text/raw",
        [](const httplib::Request&, httplib::Response& res) { res.set_content("\xEF\xBB\xBFok\xFF!", "text/plain"); });
  // A zero-length body.
  s.Get("/empty",
        [](const httplib::Request&, httplib::Response& res) { res.set_content("", "application/octet-stream"); });
  // n bytes with a declared length.
  s.Get("/big", [](const httplib::Request& req, httplib::Response& res) {
    // Defaults to 1000 bytes. set_content makes httplib send a Content-Length header.
    res.set_content(repeat_bytes(size_param(req, "n", 1000)), "application/octet-stream");
  });
  // A declared length of n, of which nothing is sent unless the client keeps reading.
  s.Get("/declared", [](const httplib::Request& req, httplib::Response& res) {
    std::size_t n = size_param(req, "n", 1000);
    // httplib calls the provider while offset < n, and each call writes at most 4096 bytes, so n -
    // offset stays positive. Each piece restarts the pattern at 'a'. When the client stops
    // reading, sink.write returns false, which ends the response.
    res.set_content_provider(n, "application/octet-stream",
                             [n](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               std::string piece = repeat_bytes(std::min<std::size_t>(n - offset, 4096));
                               return sink.write(piece.data(), piece.size());
                             });
  });
  // n bytes without a declared length, in pieces of `piece` bytes `ms` apart.
  s.Get("/chunked", [](const httplib::Request& req, httplib::Response& res) {
    // The defaults are 1000 bytes in 1024-byte pieces with no delay, so by default the whole body
    // goes out as one piece.
    std::size_t n = size_param(req, "n", 1000), piece = size_param(req, "piece", 1024), ms = size_param(req, "ms", 0);
    // The mutable sent counter lives in the lambda, so it carries across calls. The delay is
    // skipped before the first piece, and the call after the last piece ends the stream with
    // sink.done(). For example, n = 2500 with piece = 1000 sends 1000, 1000 and 500 bytes, then
    // done.
    res.set_chunked_content_provider("application/octet-stream", [n, piece, ms, sent = std::size_t{0}](
                                                                     std::size_t, httplib::DataSink& sink) mutable {
      if (sent >= n) {
        sink.done();
        return true;
      }
      if (ms && sent) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      std::string part = repeat_bytes(std::min(piece, n - sent));
      sent += part.size();
      return sink.write(part.data(), part.size());
    });
  });
  // No head until released.
  s.Get("/stall-head", [&self](const httplib::Request&, httplib::Response& res) {
    // Blocks here before any response head is written, so the client sees nothing until the
    // server's stall ends.
    self.stall();
    res.set_content("late", "text/plain");
  });
  // A head declaring 100000 bytes, 1000 of them, then nothing until released.
  s.Get("/stall-body", [&self](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(100000, "application/octet-stream",
                             [&self](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               // The first call writes 1000 of the declared 100000 bytes. The next
                               // call blocks in stall(), and its false return then aborts the
                               // response, so the body never completes.
                               if (offset == 0) {
                                 std::string part = repeat_bytes(1000);
                                 return sink.write(part.data(), part.size());
                               }
                               self.stall();
                               return false;
                             });
  });
  // Redirect chains: /hop/N → /hop/N-1 → ... → /files/My%20Mod.zip
  s.Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    int n = std::stoi(req.matches[1]);
    // /hop/2 redirects to /hop/1, then to /hop/0, then to the file path, which holds a
    // percent-encoded space. set_redirect uses httplib's default redirect status.
    res.set_redirect(n > 0 ? fmt::format("/hop/{}", n - 1) : std::string("/files/My%20Mod.zip"));
  });
  // Every file path answers with the same zip body.
  s.Get(R"(/files/(.*))",
        [](const httplib::Request&, httplib::Response& res) { res.set_content("zipdata", "application/zip"); });
  s.Get("/cd", [](const httplib::Request& req, httplib::Response& res) {
    // The header is whatever the v query parameter holds, so each test chooses the
    // Content-Disposition value verbatim.
    res.set_header("Content-Disposition", req.get_param_value("v"));
    res.set_content("payload", "application/octet-stream");
  });
  // The public cloud disk's resources interface.
  s.Get("/disk/v1/disk/public/resources/download", [](const httplib::Request& req, httplib::Response& res) {
    std::string key = req.get_param_value("public_key");
    // The checks run in order. Any Cache-Control header gives 400 before the key is looked at.
    // Otherwise a substring of public_key picks the failure: "closed" gives 404, "notjson" gives
    // HTML, "nohref" gives an object without href, and "numhref" gives a numeric href. Any other
    // key answers "direct:" followed by the key, so k1 gives "direct:k1".
    if (req.has_header("Cache-Control"))
      res.status = 400;
    else if (key.find("closed") != std::string::npos)
      res.status = 404;
    else if (key.find("notjson") != std::string::npos)
      res.set_content("<html>", "text/html");
    else if (key.find("nohref") != std::string::npos)
      res.set_content(R"({"method": "GET"})", "application/json");
    else if (key.find("numhref") != std::string::npos)
      res.set_content(R"({"href": 5})", "application/json");
    else
      res.set_content(fmt::format(R"({{"href": "direct:{}"}})", key), "application/json");
  });
}

inline HttpServer& net_server() {
  // The function-local static is initialised once, even when threads race, and every test in the
  // process shares it.
  static HttpServer server(add_net_routes);
  return server;
}

}  // namespace zelv::test
