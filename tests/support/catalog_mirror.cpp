/*
 * Serves a fixed set of catalog files from memory over loopback HTTP. One catch-all handler looks
 * each request path up in files_ when the request arrives, so entries the constructor body adds
 * after the server member is built are still found.
 */
#include "support/catalog_mirror.hpp"

#include "core/json/json.hpp"
#include "core/util/digest.hpp"
#include "importer/import_support.hpp"

namespace zelv::test {

CatalogMirror::CatalogMirror()
    : server_([this](httplib::Server& s, HttpServer&) {
        s.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
          auto it = files_.find(req.path);
          // A path that is not in the map gets a 404 with an empty body.
          if (it == files_.end()) {
            res.status = 404;
            return;
          }
          res.set_content(it->second, "application/octet-stream");
        });
      }) {
  const std::string dark = single_vpk({"panorama/images/hud/dark.vtex_c"}, "dark");
  const std::string light = single_vpk({"panorama/images/hud/light.vtex_c"}, "light");
  files_["/assets/files/huds/Clean HUD Dark.vpk"] = dark;
  files_["/assets/files/huds/Clean HUD Light.vpk"] = light;
  json::Value hashes = json::Value::object();
  // Digests are keyed by the path below `files/`, matching the file names that mods.json lists
  // under the huds category.
  hashes["huds/Clean HUD Dark.vpk"] = util::sha256_hex(dark);
  hashes["huds/Clean HUD Light.vpk"] = util::sha256_hex(light);
  files_["/assets/data/mod-hashes.json"] = hashes.dump();
  // Old HUD names old.vpk, which the mirror never serves, so a request for it gets a 404.
  files_["/assets/data/mods.json"] = R"({"modsData":{"huds":[
      {"name":"Clean HUD","styles":[{"label":"Dark","file":"Clean HUD Dark.vpk"},{"label":"Light","file":"Clean HUD Light.vpk"}]},
      {"name":"Old HUD","file":"old.vpk"}]}})";
}

}  // namespace zelv::test
