// The source tree's layering: lower layers never include higher ones, and modules include each
// other without cycles except the controller and the feature handlers, which call each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Include {
  std::string from;  // file, relative to src/
  std::string target;
  bool quoted = true;
};

std::vector<Include> all_includes() {
  static const std::regex kInclude(R"(^\s*#\s*include\s*([<"])([^">]+)[">])");
  const fs::path src = fs::path(ZELV_SOURCE_DIR) / "src";
  std::vector<Include> out;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const auto ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
    const std::string rel = entry.path().lexically_relative(src).generic_string();
    std::ifstream in(entry.path());
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
      if (std::regex_search(line, m, kInclude)) out.push_back({rel, m[2].str(), m[1].str() == "\""});
    }
  }
  return out;
}

// "core/<module>" for the core modules, else the top folder.
std::string module_of(const std::string& path) {
  const auto slash = path.find('/');
  if (slash == std::string::npos) return path;
  const std::string top = path.substr(0, slash);
  if (top != "core") return top;
  return path.substr(0, path.find('/', slash + 1));
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

TEST(Layering, LowerLayersIncludeNothingAbove) {
  struct Rule {
    std::string layer;
    std::vector<std::string> forbidden;
  };
  const std::vector<Rule> rules = {
      {"platform/", {"core/", "i18n/", "features/", "controller/", "app/", "updater/"}},
      {"core/", {"features/", "controller/", "app/", "updater/"}},
      {"i18n/", {"features/", "controller/", "app/", "updater/"}},
      {"controller/", {"app/", "updater/"}},
      {"features/", {"app/", "updater/"}},
  };
  const auto includes = all_includes();
  ASSERT_FALSE(includes.empty());
  for (const auto& inc : includes) {
    for (const auto& rule : rules) {
      if (!starts_with(inc.from, rule.layer) || !inc.quoted) continue;
      for (const auto& f : rule.forbidden)
        EXPECT_FALSE(starts_with(inc.target, f)) << inc.from << " includes " << inc.target;
    }
  }
}

// Inside the controller: runtime (dispatcher, tasks, deadlines, settings patches) is the floor every
// concern stands on, and wiring (the method table, the view, start-up, the tick) the top that joins
// them. The state gathers each concern's own state and wires its deadlines, so it alone may reach up.
// Among the concerns the catalog installs into the library and the tools use all three; the game and
// the library call each other (a new game folder adopts its mods, a mod's item shows its mount).
// The feature handlers stand on runtime, below the concerns that call them: the sync calls the apply,
// and the apply gets what it needs as arguments, from runtime or from core, never by calling back.
TEST(Layering, ControllerFoldersKeepTheirDirections) {
  struct Rule {
    std::string from;
    std::vector<std::string> forbidden;
  };
  const std::vector<Rule> rules = {
      {"controller/runtime/",
       {"controller/catalog/", "controller/game/", "controller/library/", "controller/tools/", "controller/wiring/",
        "features/"}},
      {"controller/game/", {"controller/catalog/", "controller/tools/", "controller/wiring/"}},
      {"controller/library/", {"controller/catalog/", "controller/tools/", "controller/wiring/"}},
      {"controller/catalog/", {"controller/tools/", "controller/wiring/"}},
      {"controller/tools/", {"controller/wiring/"}},
      {"features/",
       {"controller/game/", "controller/library/", "controller/catalog/", "controller/tools/", "controller/wiring/"}},
  };
  // Handlers that still reach up into a concern, each for a step that concern owns. A fixed one is
  // struck off the list (the test fails while it names an include that is gone).
  const std::set<std::pair<std::string, std::string>> reaching_up = {
      // The clean-up finds the game folder and removes what the program put into it.
      {"features/cleanup_game.cpp", "controller/game/game_dir.hpp"},
      {"features/cleanup_game.cpp", "controller/game/remove_from_game.hpp"},
      // The check reads the mods' path lists through the library's reader.
      {"features/health.cpp", "controller/library/mod_paths.hpp"},
      // The randomizer shows a mod's picture by the library's address for it.
      {"features/randomizer.cpp", "controller/library/mod_items.hpp"},
  };
  std::set<std::pair<std::string, std::string>> seen;
  const auto includes = all_includes();
  ASSERT_FALSE(includes.empty());
  for (const auto& inc : includes) {
    if (!inc.quoted || starts_with(inc.from, "controller/runtime/controller_state.")) continue;
    if (reaching_up.contains({inc.from, inc.target})) {
      seen.insert({inc.from, inc.target});
      continue;
    }
    for (const auto& rule : rules) {
      if (!starts_with(inc.from, rule.from)) continue;
      for (const auto& f : rule.forbidden)
        EXPECT_FALSE(starts_with(inc.target, f)) << inc.from << " includes " << inc.target;
    }
  }
  for (const auto& [from, target] : reaching_up)
    EXPECT_TRUE(seen.contains({from, target})) << from << " no longer includes " << target << ": strike it off";
}

TEST(Layering, OnlyTheWindowShellIncludesGuiHeaders) {
  for (const auto& inc : all_includes()) {
    if (starts_with(inc.from, "app/") || inc.quoted) continue;
    for (const std::string gui : {"gtk/", "gdk/", "webkit2/", "webkit/", "libayatana", "libnotify/", "glib"}) {
      EXPECT_FALSE(starts_with(inc.target, gui)) << inc.from << " includes <" << inc.target << ">";
    }
  }
}

TEST(Layering, ModulesIncludeEachOtherWithoutCycles) {
  std::map<std::string, std::set<std::string>> graph;
  for (const auto& inc : all_includes()) {
    if (!inc.quoted) continue;
    const auto from = module_of(inc.from);
    const auto to = module_of(inc.target);
    if (from != to) graph[from].insert(to);
  }
  // Strongly connected components (Tarjan); every one with more than one module is a cycle.
  std::map<std::string, int> index, low;
  std::vector<std::string> stack;
  std::set<std::string> on_stack;
  std::set<std::set<std::string>> cycles;
  int next = 0;
  std::function<void(const std::string&)> visit = [&](const std::string& v) {
    index[v] = low[v] = next++;
    stack.push_back(v);
    on_stack.insert(v);
    for (const auto& w : graph[v]) {
      if (!index.contains(w)) {
        visit(w);
        low[v] = std::min(low[v], low[w]);
      } else if (on_stack.contains(w)) {
        low[v] = std::min(low[v], index[w]);
      }
    }
    if (low[v] != index[v]) return;
    std::set<std::string> component;
    for (;;) {
      const std::string w = stack.back();
      stack.pop_back();
      on_stack.erase(w);
      component.insert(w);
      if (w == v) break;
    }
    if (component.size() > 1) cycles.insert(component);
  };
  std::vector<std::string> modules;
  for (const auto& [m, _] : graph) modules.push_back(m);
  for (const auto& m : modules) {
    if (!index.contains(m)) visit(m);
  }
  for (const auto& cycle : cycles) {
    const std::set<std::string> allowed = {"controller", "features"};
    std::string names;
    for (const auto& m : cycle) names += m + " ";
    EXPECT_EQ(cycle, allowed) << "include cycle: " << names;
  }
}

}  // namespace
