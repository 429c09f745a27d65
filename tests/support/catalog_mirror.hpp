#pragma once
// A catalog mirror on the loopback for the real-program tests: its index, the checksums and one
// interface mod with two variants ("Clean HUD": Dark and Light), and a listed mod without a file.
#include <map>
#include <string>

#include "support/http_server.hpp"

namespace zelv::test {

class CatalogMirror {
 public:
  CatalogMirror();
  std::string base() const { return server_.url(""); }

 private:
  std::map<std::string, std::string> files_;  // set before the server starts, read only after
  HttpServer server_;
};

}  // namespace zelv::test
