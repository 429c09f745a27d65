// Keys as the real web view delivers them, pressed through WebDriver's actions (keys held down while
// another is pressed): WebKitGTK names Shift+Tab "Unidentified" and tells it only by its code, and on
// the Russian layout Ctrl+F arrives as "а" (code "KeyF"). Tab and Shift+Tab go round each sheet and
// never reach the page behind it; the shortcuts work on either layout.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/library/records.hpp"
#include "support/e2e_app.hpp"
#include "support/library_store.hpp"
#include "support/temp_dir.hpp"

namespace zelv::test {
namespace {

// WebDriver's codes of the keys pressed here.
constexpr const char* kShift = "\uE008";
constexpr const char* kControl = "\uE009";
constexpr const char* kTab = "\uE004";
constexpr const char* kEscape = "\uE00C";

// Presses `key` while the `held` keys are down, then lets them go, as one action sequence.
void press(E2eApp& app, const std::vector<std::string>& held, const std::string& key) {
  json::Value steps = json::Value::array();
  for (const auto& k : held) steps.push_back({{"type", "keyDown"}, {"value", k}});
  steps.push_back({{"type", "keyDown"}, {"value", key}});
  steps.push_back({{"type", "keyUp"}, {"value", key}});
  for (auto k = held.rbegin(); k != held.rend(); ++k) steps.push_back({{"type", "keyUp"}, {"value", *k}});
  const json::Value body = {
      {"actions", json::Value::array({{{"type", "key"}, {"id", "keyboard"}, {"actions", steps}}})}};
  EXPECT_TRUE(app.command("POST", "/actions", body).is_null()) << "the driver refused the keys";
  app.command("DELETE", "/actions");
}

// The controls of the topmost sheet that a Tab can reach (enabled, shown), in document order; and
// where the focus is among them: "3/5" is the fourth of five, "outside: <element>" anywhere else.
constexpr const char* kStops = R"JS(
const panel = [...document.querySelectorAll('.overlay:not(.hide) > .sheet')].at(-1);
const stops = panel ? [...panel.querySelectorAll(
  'button, [href], input, select, textarea, summary, [tabindex]:not([tabindex="-1"])',
)].filter((el) => !el.disabled && el.getClientRects().length) : [];
)JS";

std::string focus_place(E2eApp& app) {
  const auto v = app.execute(std::string(kStops) + R"JS(
    const at = stops.indexOf(document.activeElement);
    if (at >= 0) return at + '/' + stops.length;
    return 'outside: ' + (document.activeElement?.outerHTML.slice(0, 120) ?? 'nothing');
  )JS");
  return v.is_string() ? v.get<std::string>() : v.dump();
}

int stop_count(E2eApp& app) {
  const auto v = app.execute(std::string(kStops) + "return stops.length;");
  return v.is_number_integer() ? v.get<int>() : 0;
}

std::string place(int at, int n) { return std::to_string(((at % n) + n) % n) + "/" + std::to_string(n); }

// From control `from` of the open sheet's `n`, Shift+Tab goes back round all of them and past the
// first to the last, then Tab forward round them again and past the last to the first; the focus
// never reaches the page behind.
void check_goes_round(E2eApp& app, const std::string& what, int from) {
  const int n = stop_count(app);
  ASSERT_GE(n, 2) << what;
  ASSERT_EQ(focus_place(app), place(from, n)) << what;
  // Each way once round and two further, so each end is crossed at least once.
  std::vector<std::string> want, seen;
  for (int i = 1; i <= n + 2; ++i) {
    press(app, {kShift}, kTab);
    seen.push_back(focus_place(app));
    want.push_back(place(from - i, n));
  }
  EXPECT_EQ(seen, want) << what << ": Shift+Tab";
  from -= n + 2;
  want.clear();
  seen.clear();
  for (int i = 1; i <= n + 2; ++i) {
    press(app, {}, kTab);
    seen.push_back(focus_place(app));
    want.push_back(place(from + i, n));
  }
  EXPECT_EQ(seen, want) << what << ": Tab";
}

// The index of the element the expression gives among the topmost sheet's controls (-1 when none).
int stop_of(E2eApp& app, const std::string& expression) {
  const auto v = app.execute(std::string(kStops) + "return stops.indexOf(" + expression + ");");
  return v.is_number_integer() ? v.get<int>() : -1;
}

class KeysE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = e2e_unavailable(); !why.empty()) GTEST_SKIP() << why;
    library::State state;
    state.settings.uiLang = "en";
    state.settings.other_keys["onboarded"] = true;
    state.seenVersion = "999";
    for (const char* id : {"m1", "m2"}) {
      state.mods.insert_or_assign(id, store_mod(id, id == std::string("m1") ? "Pudge hook" : "Hat pack"));
      state.order.push_back(id);
    }
    write_data_dir(dir_ / "data", state);
  }

  TempDir dir_;
};

TEST_F(KeysE2e, TabAndShiftTabGoRoundEachSheet) {
  E2eApp app(ZELV_EXE, dir_ / "data", dir_ / "home");
  ASSERT_EQ(app.error(), "");
  ASSERT_EQ(app.wait_for(kBooted, kWait), true) << app.log();
  ASSERT_EQ(app.click(nav("mods"), kWait), "");

  // The details of a mod: the focus stays on its row behind the sheet, and Shift+Tab from there
  // enters the sheet at its last control.
  const std::string row = "document.querySelector('.mod-row[data-id=\"m1\"]')";
  ASSERT_EQ(app.click(row + ".querySelector('.row-title')", kWait), "");
  ASSERT_EQ(app.wait_for("document.querySelector('.overlay.show .details-head') !== null", kWait), true);
  app.execute(row + ".focus(); return null;");
  const int n = stop_count(app);
  press(app, {kShift}, kTab);
  EXPECT_EQ(focus_place(app), place(n - 1, n)) << "Shift+Tab from the page behind";
  // Ctrl+Tab moves no focus in the web view, at the sheet's end neither.
  app.execute(std::string(kStops) + "stops.at(-1).focus(); return null;");
  press(app, {kControl}, kTab);
  EXPECT_EQ(focus_place(app), place(n - 1, n)) << "Ctrl+Tab";
  check_goes_round(app, "details", n - 1);

  // Removing it asks first: the confirmation gives the focus to its own button.
  ASSERT_EQ(app.click(by_text(".overlay.show .sheet-actions .btn", "Delete"), kWait), "");
  const std::string danger = "document.querySelector('.overlay.show .alert .btn.danger')";
  ASSERT_EQ(app.wait_for("document.activeElement === " + danger, kWait), true);
  check_goes_round(app, "delete confirmation", stop_of(app, danger));
  // Escape answers no: the sheet goes and the mod stays.
  press(app, {}, kEscape);
  EXPECT_EQ(app.wait_for_value("document.querySelectorAll('.overlay:not(.hide)').length", 0, kWait), 0);
  EXPECT_EQ(app.execute("return document.querySelectorAll('.mod-row').length;"), 2);

  // A new profile is named in a prompt that also holds a switch; its field takes the focus.
  ASSERT_EQ(app.click(nav("profiles"), kWait), "");
  ASSERT_EQ(app.click(by_text(".btn.primary", "New profile"), kWait), "");
  const std::string field = "document.querySelector('.overlay.show .alert input.field')";
  ASSERT_EQ(app.wait_for("document.activeElement === " + field, kWait), true);
  check_goes_round(app, "new profile", stop_of(app, field));
}

// The virtual display's keyboard on the Russian layout (Latin second) while it lives.
class RussianLayout {
 public:
  RussianLayout() { ok_ = set("ru,us"); }
  ~RussianLayout() { (void)set("us"); }
  bool ok() const { return ok_; }

 private:
  static bool set(const std::string& layouts) {
    return std::system(("setxkbmap -display " + e2e_display() + " -layout " + layouts).c_str()) == 0;
  }
  bool ok_ = false;
};

TEST_F(KeysE2e, ShortcutsWorkOnTheRussianLayout) {
  const RussianLayout layout;
  ASSERT_TRUE(layout.ok()) << "setxkbmap could not set the layout";
  E2eApp app(ZELV_EXE, dir_ / "data", dir_ / "home");
  ASSERT_EQ(app.error(), "");
  ASSERT_EQ(app.wait_for(kBooted, kWait), true) << app.log();
  ASSERT_EQ(app.click(nav("mods"), kWait), "");
  const std::string sw = "document.querySelector('.mod-row[data-id=\"m1\"] .switch')";
  ASSERT_EQ(app.click(sw, kWait), "");
  ASSERT_EQ(app.wait_for_value(sw + ".getAttribute('aria-checked')", "true", kWait), "true");
  // The switching is recorded: the undo button offers it.
  ASSERT_EQ(
      app.wait_for_value("document.querySelector('.toolbar .icon-btn[title*=\"Ctrl+Z\"]')?.disabled", false, kWait),
      false);
  // The letters arrive as the layout's own: "я" on the key of Z, "а" on the key of F.
  app.execute(
      "window.__keys = []; addEventListener('keydown', (e) => __keys.push(e.key + ' ' + e.code)); return null;");

  // Ctrl+Z (the focus is on the switch, not in a text field) takes the switching back.
  press(app, {kControl}, "\u044f");
  EXPECT_EQ(app.wait_for_value(sw + ".getAttribute('aria-checked')", "false", kWait), "false");
  // Ctrl+F finds the search.
  press(app, {kControl}, "\u0430");
  EXPECT_EQ(app.execute("return document.activeElement.matches('.search input');"), true);
  EXPECT_EQ(app.execute("return __keys.filter((k) => !k.startsWith('Control'));"),
            json::Value::array({"я KeyZ", "а KeyF"}));
}

}  // namespace
}  // namespace zelv::test
