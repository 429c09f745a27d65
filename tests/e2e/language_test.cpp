// The interface language in the real program: a first start speaks English and shows no Russian; after
// the switch to Russian no English is left. Every page of the frame is walked, with the sheets and
// menus a new user can open, and every text the document shows on the way is read: texts, tool tips,
// placeholders and accessible names, including the toasts, task cards and status texts the back end
// sends while the walk goes on.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/language/language.hpp"
#include "support/catalog_mirror.hpp"
#include "support/e2e_app.hpp"
#include "support/fake_steam.hpp"
#include "support/language_text.hpp"
#include "support/temp_dir.hpp"

namespace zelv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Gathers every text the document shows from now on into window.__texts: what is there and what is
// added or changed later (toasts live a few seconds, task cards as long as their task). Text inside
// scripts, styles and icons is not language.
constexpr const char* kGather = R"JS(
if (!window.__texts) {
  const seen = new Set();
  const attrs = ['title', 'placeholder', 'aria-label', 'alt'];
  const add = (s) => { s = String(s ?? '').replace(/\s+/g, ' ').trim(); if (s) seen.add(s); };
  // History rows name each change in the language it was made in; a catalog mod's variants are
  // named by the catalog.
  const mute = (el) => !el || !!el.closest('script, style, svg, .history-row b, .variant');
  const read = (node) => {
    if (node.nodeType === 3) { if (!mute(node.parentElement)) add(node.nodeValue); return; }
    if (node.nodeType !== 1 || mute(node)) return;
    for (const el of [node, ...node.querySelectorAll('*')]) {
      if (mute(el)) continue;
      for (const a of attrs) if (el.hasAttribute(a)) add(el.getAttribute(a));
    }
    const walker = document.createTreeWalker(node, NodeFilter.SHOW_TEXT);
    for (let t; (t = walker.nextNode());) if (!mute(t.parentElement)) add(t.nodeValue);
  };
  new MutationObserver((records) => {
    for (const r of records) {
      if (r.type === 'childList') r.addedNodes.forEach(read);
      else if (r.type === 'characterData') read(r.target);
      else if (!mute(r.target)) add(r.target.getAttribute(r.attributeName));
    }
  }).observe(document.documentElement, { subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: attrs });
  read(document.documentElement);
  add(document.title);
  window.__texts = seen;
}
return null;
)JS";

// One stop of the walk: a script that opens something and what shows it is open.
struct Stop {
  const char* what;
  const char* open;
  const char* ready;
};

constexpr const char* kCloseAll =
    "document.body.dispatchEvent(new MouseEvent('mousedown', {bubbles: true}));"
    "for (const o of document.querySelectorAll('.overlay')) o.dispatchEvent(new MouseEvent('mousedown', {bubbles: "
    "true}));"
    "return null;";

std::string page_ready(const std::string& id) {
  return "document.querySelector('.nav-item.active')?.dataset.page === '" + id +
         "' && document.getElementById('content').children.length > 0 && "
         "document.getElementById('toolbar').children.length > 0";
}

// Menus items are picked by their place, which is the same in both languages.
const std::vector<Stop>& stops() {
  static const std::vector<Stop> list{
      {"the mods page's menu", "document.querySelector('#toolbar .tb-group .icon-btn:last-child').click()",
       ".menu .menu-item"},
      {"the history of changes", "document.querySelectorAll('.menu .menu-item')[2].click()",
       ".sheet .history, .sheet .scan-wait"},
      {"the add menu", "document.querySelector('#toolbar > .btn.primary').click()", ".menu .menu-item"},
      {"the scan of the computer", "document.querySelectorAll('.menu .menu-item')[2].click()", ".sheet .sheet-actions"},
      {"the add menu", "document.querySelector('#toolbar > .btn.primary').click()", ".menu .menu-item"},
      {"the link dialog", "document.querySelectorAll('.menu .menu-item')[3].click()", ".sheet input"},
  };
  return list;
}

class LanguageE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = e2e_unavailable(); !why.empty()) GTEST_SKIP() << why;
  }

  void gather(E2eApp& app) { app.execute(kGather); }

  std::vector<std::string> texts(E2eApp& app) {
    std::vector<std::string> out;
    const auto v = app.execute("return [...(window.__texts || [])];");
    if (v.is_array())
      for (const auto& s : v)
        if (s.is_string()) out.push_back(s.get<std::string>());
    return out;
  }

  // Opens every page, the tools' sections, the sheets and menus of `stops` on their pages.
  void walk(E2eApp& app) {
    const auto pages = app.execute("return [...document.querySelectorAll('.nav-item')].map((b) => b.dataset.page);");
    ASSERT_TRUE(pages.is_array() && !pages.empty()) << pages.dump();
    for (const auto& p : pages) {
      const std::string id = p.get<std::string>();
      SCOPED_TRACE(id);
      app.execute(kCloseAll);
      app.execute("document.querySelector('.nav-item[data-page=\"" + id + "\"]').click(); return null;");
      ASSERT_EQ(app.wait_for(page_ready(id), kWait), true) << app.log();
      if (id == "mods") {
        for (const auto& s : stops()) {
          SCOPED_TRACE(s.what);
          app.execute(std::string(s.open) + "; return null;");
          EXPECT_EQ(app.wait_for("document.querySelector('" + std::string(s.ready) + "') !== null", kWait), true);
        }
        app.execute(kCloseAll);
      }
      if (id == "tools") {
        const auto n = app.execute("return document.querySelectorAll('#content .segmented .seg').length;");
        for (int i = 0; n.is_number() && i < n.get<int>(); ++i) {
          app.execute("document.querySelectorAll('#content .segmented .seg')[" + std::to_string(i) +
                      "].click(); return null;");
          EXPECT_EQ(app.wait_for("document.querySelectorAll('#content .segmented .seg')[" + std::to_string(i) +
                                     "].classList.contains('active')",
                                 kWait),
                    true);
        }
      }
      if (id == "wardrobe") wardrobe(app);
      if (id == "profiles") {
        app.execute("document.querySelector('#toolbar .btn.primary').click(); return null;");
        EXPECT_EQ(app.wait_for("document.querySelector('.sheet input') !== null", kWait), true);
        app.execute(kCloseAll);
      }
      if (id == "settings") {
        app.execute("import('./app.js').then((m) => m.showWhatsNew(true)); return null;");
        EXPECT_EQ(app.wait_for("document.querySelector('.sheet .whatsnew') !== null", kWait), true);
        app.execute(kCloseAll);
      }
    }
  }

  // The catalog's section with its cards, a card's sheet, a download from the card (its task, its
  // toast, the card's new state) and the random look's sheet.
  void wardrobe(E2eApp& app) {
    const std::string card = "document.querySelector('.ccard[data-id$=\"/Clean HUD\"]')";
    app.execute("window.__nav('wardrobe', 'cat=huds'); return null;");
    ASSERT_EQ(app.wait_for(card + " !== null", kWait), true) << app.log();
    app.execute(card + ".click(); return null;");
    EXPECT_EQ(app.wait_for("document.querySelector('.sheet') !== null", kWait), true);
    app.execute(kCloseAll);
    EXPECT_EQ(app.wait_for("document.querySelector('.overlay') === null", kWait), true);
    const bool owned =
        app.execute("return " + card + ".querySelector('.ccard-actions .btn.primary') === null;") == true;
    if (!owned) {
      app.execute(card + ".querySelector('.ccard-actions .btn.primary').click(); return null;");
      EXPECT_EQ(app.wait_for(card + ".querySelector('.worn-btn') !== null", kWait), true) << app.log();
    }
    // The wardrobe opens on its front page when it is entered anew.
    app.execute("window.__nav('mods').then(() => window.__nav('wardrobe')); return null;");
    ASSERT_EQ(app.wait_for("document.querySelector('.random-btn') !== null", kWait), true);
    app.execute("document.querySelector('.random-btn').click(); return null;");
    EXPECT_EQ(app.wait_for("document.querySelector('.sheet') !== null", kWait), true);
    app.execute(kCloseAll);
  }

  // The first start's steps: the game is found, the launch option is written to Steam by the
  // program (a task and a toast of the back end), and the last step closes the sheet.
  void onboard(E2eApp& app) {
    ASSERT_EQ(app.wait_for("document.querySelector('.onboarding .ob-next:not([disabled])') !== null", kWait), true)
        << app.log();
    app.execute("document.querySelector('.onboarding .ob-next').click(); return null;");
    ASSERT_EQ(app.wait_for("document.querySelectorAll('.onboarding .ob-dot')[1].classList.contains('on')", kWait),
              true);
    app.execute("document.querySelector('.onboarding .ob-actions .btn.primary')?.click(); return null;");
    EXPECT_EQ(app.wait_for("document.querySelector('.onboarding .ob-check.ok') !== null", kWait), true) << app.log();
    app.execute("document.querySelector('.onboarding .ob-next').click(); return null;");
    ASSERT_EQ(app.wait_for("document.querySelectorAll('.onboarding .ob-dot')[2].classList.contains('on')", kWait),
              true);
    app.execute("document.querySelector('.onboarding .ob-next').click(); return null;");
    ASSERT_EQ(app.wait_for("document.querySelector('.onboarding') === null", kWait), true);
  }

  // Work of the back end that speaks to the user: toasts and task cards.
  void backend_texts(E2eApp& app) {
    app.execute("document.querySelectorAll('.toast').forEach((t) => t.remove()); return null;");
    app.call("repairNow");
    EXPECT_EQ(app.wait_for("document.querySelector('.toast') !== null", kWait), true);
    app.call("setLaunchOption", json::Value::array({true}));
    app.call("setLaunchOption", json::Value::array({false}));
    app.call("checkHealth");
  }

  TempDir dir_;
};

// Words that stay as they are in either language: the program's, the game's and the platforms'
// names, the catalog's project and author, the support contact's service.
const std::set<std::string>& names() {
  static const std::set<std::string> n{"Zelvora", "Kestrow", "Dota",    "Steam",     "Valve",   "VPK",
                                       "WebM",    "HUD",     "Velquin", "Yarrowind", "Telegram"};
  return n;
}

// The game's languages are named in themselves wherever the program lists them.
bool language_name(const std::string& text) {
  for (const auto& l : language::game_languages())
    if (text == l.label) return true;
  return text == "Русский / English";
}

// The mirror's mods, named by the catalog (a downloaded variant adds its name in brackets).
bool catalog_name(const std::string& text) {
  for (const char* name : {"Clean HUD", "Old HUD"})
    if (text == name || text.starts_with(std::string(name) + " (")) return true;
  return false;
}

// Russian left in the English interface.
std::vector<std::string> russian_in(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  for (const auto& t : texts)
    if (has_cyrillic(t) && !language_name(t)) out.push_back(t);
  return out;
}

// English left in the Russian interface: a text without Russian that holds a word (two or more
// Latin letters) which is not a name. Data shown as it is stays out: paths and addresses, command
// lines, console variables, contact handles.
std::vector<std::string> english_in(const std::vector<std::string>& texts) {
  static const std::regex word(R"([A-Za-z][A-Za-z'’]+)");
  std::vector<std::string> out;
  for (const auto& t : texts) {
    if (has_cyrillic(t) || language_name(t) || catalog_name(t) || t.find('/') != std::string::npos ||
        t.starts_with("-"))
      continue;
    for (std::sregex_iterator it(t.begin(), t.end(), word), end; it != end; ++it) {
      const auto at = static_cast<std::size_t>(it->position());
      const auto stop = at + it->length();
      const bool data = (at > 0 && (t[at - 1] == '_' || t[at - 1] == '@')) || (stop < t.size() && t[stop] == '_');
      if (!data && !names().contains(it->str())) {
        out.push_back(t);
        break;
      }
    }
  }
  return out;
}

std::string lines(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += "  " + item + "\n";
  return out;
}

TEST_F(LanguageE2e, FirstStartIsEnglishAndRussianAfterTheSwitch) {
  FakeSteam steam(dir_ / "root");
  steam.install_game(steam.dir(), game_with_sample_texts());
  steam.write_library_folders({steam.dir().string()});
  steam.add_user("1", localconfig_vdf(std::nullopt));
  fs::create_directories(dir_ / "scan");
  CatalogMirror mirror;
  E2eApp app(ZELV_EXE, dir_ / "data", dir_ / "home",
             {{"ZELV_STEAM_DIR", steam.dir().string()},
              {"ZELV_SCAN_DIRS", (dir_ / "scan").string()},
              {"ZELV_CATALOG_BASE", mirror.base()},
              // Nothing answers here: the news are unavailable, quickly.
              {"ZELV_STEAM_API_BASE", "http://127.0.0.1:9/"}});
  ASSERT_EQ(app.error(), "");
  ASSERT_EQ(app.wait_for(
                "document.documentElement.lang === 'en' && document.querySelector('.nav-item.active') !== null", kWait),
            true)
      << app.log();
  gather(app);
  onboard(app);
  walk(app);
  backend_texts(app);
  const auto english = texts(app);
  EXPECT_GT(english.size(), 100u);
  EXPECT_TRUE(russian_in(english).empty()) << "Russian in English:\n" << lines(russian_in(english));

  app.call("updateSettings", json::Value::array({json::Value{{"uiLang", "ru"}}}));
  ASSERT_EQ(app.wait_for("document.documentElement.lang === 'ru' && !window.__texts && "
                         "document.querySelector('.nav-item.active') !== null",
                         kWait),
            true)
      << app.log();
  gather(app);
  walk(app);
  backend_texts(app);
  const auto russian = texts(app);
  EXPECT_GT(russian.size(), 100u);
  EXPECT_TRUE(english_in(russian).empty()) << "English in Russian:\n" << lines(english_in(russian));
}

}  // namespace
}  // namespace zelv::test
