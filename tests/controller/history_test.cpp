/*
 * Exercises the undo history through the dispatcher, on a controller loaded from a real data
 * folder that holds three mods. The fixture's toggle edits the library as an editing handler does,
 * pushing the undo step under both locks before the change. The tests then call historyList and
 * undo with no id, null, false, a known id or an unknown id. They check state.json, history.json,
 * the scheduled deadlines and the toasts.
 */
#include <gtest/gtest.h>

#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/deadlines.hpp"
#include "controller/runtime/dispatcher.hpp"
#include "controller/wiring/method_table.hpp"
#include "core/library/history.hpp"
#include "core/library/operations.hpp"
#include "core/library/state_file.hpp"
#include "core/library/trash.hpp"
#include "fixture.hpp"
#include "i18n/i18n.hpp"
#include "support/library_fixtures.hpp"
#include "support/library_store.hpp"

using namespace zelv;
using namespace zelv::controller;

namespace {

// A real data folder with three mods, loaded the way the program starts.
struct HistoryFixture {
  test::TempDir dir;
  std::shared_ptr<test::FakeHost> host = std::make_shared<test::FakeHost>();
  test::FakeClock clock;
  std::shared_ptr<ControllerState> ctl;
  std::unique_ptr<Dispatcher> d;
  // Three ids from test::mod_id, used both as map keys and as order entries.
  std::string a = test::mod_id(1), b = test::mod_id(2), c = test::mod_id(3);

  HistoryFixture() {
    auto state = library::default_state();
    // The mods and their order are written as a data folder and loaded with new_controller, so the
    // start-up path reads them from disk.
    for (const auto& [id, name] : {std::pair{a, "Alpha"}, std::pair{b, "Beta"}, std::pair{c, "Gamma"}}) {
      state.mods.insert_or_assign(id, test::store_mod(id, name));
      state.order.push_back(id);
    }
    test::write_data_dir(dir.path(), state);
    ctl = new_controller(dir.path(), host, "2.2.2");
    // The fake clock is installed after loading; the times the tests set, such as 5000 below, come
    // from it.
    ctl->set_clock([this] { return clock.now(); });
    // The getter captures this, so the dispatcher always sees the fixture's current controller.
    d = std::make_unique<Dispatcher>(build_method_table(), [this] { return ctl; });
  }
  // Only flushes the host; unlike ControllerFixture it does not request shutdown or join jobs.
  ~HistoryFixture() { ctl->flush_host(); }

  // What an editing handler does: action lock, state lock, the undo step first, then the change.
  void toggle(const std::string& id, bool on) {
    // The lock order is action then state, the same as the throwing handler in the dispatcher
    // tests.
    auto action = ctl->lock_action();
    auto s = ctl->lock_state();
    const auto* mod = library::mod_by_id(s->library, id);
    // The undo step is pushed before set_enabled, so it records the state as it was before the
    // change.
    library::push_history(s->library, i18n::tr(on ? "Включён «{0}»" : "Выключен «{0}»", {mod->name}));
    ASSERT_TRUE(library::set_enabled(s->library, id, on).has_value());
  }

  json::Value call(std::string_view method, json::Value args = json::Value::array()) {
    auto answer = d->api_task(method, std::move(args));
    EXPECT_TRUE(answer.has_value()) << method;
    return answer ? *answer : json::Value();
  }

  // Reads the first profile's enabled list from state.json, showing that each edit was written to
  // disk.
  std::vector<std::string> enabled_on_disk() { return test::saved_state(dir.path()).profiles[0].enabled; }
};

TEST(History, EmptyHistoryListsNothingAndUndoesNothing) {
  HistoryFixture f;
  // An empty history answers an empty array, and undo fails without a toast or a sync.
  EXPECT_EQ(f.call("historyList"), json::Value::array());
  EXPECT_EQ(f.call("undo"), (json::Value{{"ok", false}}));
  f.ctl->flush_host();
  EXPECT_EQ(f.host->count("toast"), 0u);
  EXPECT_FALSE(f.ctl->deadlines.get().sync);
}

TEST(History, UndoTakesBackTheNewestChangeAndCanBeTakenBack) {
  HistoryFixture f;
  f.toggle(f.a, true);
  EXPECT_EQ(f.enabled_on_disk(), std::vector<std::string>{f.a});

  auto list = f.call("historyList");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["label"], "Включён «Alpha»");
  // {id, at, label} only.
  EXPECT_EQ(list[0].size(), 3u);
  const std::string toggled_id = list[0]["id"];

  // With the clock at 5000 ms, the sync is expected at 5250 and the view at 5016, 250 and 16 ms
  // later.
  f.clock.set(5000);
  // A null id picks the newest change.
  EXPECT_EQ(f.call("undo", json::Value::array({nullptr})), (json::Value{{"ok", true}}));
  EXPECT_TRUE(f.enabled_on_disk().empty());

  list = f.call("historyList");
  ASSERT_EQ(list.size(), 2u);
  // The undo becomes the newest entry with its prefix, and the undone entry stays below it with
  // its own id.
  EXPECT_EQ(list[0]["label"], "Отмена: Включён «Alpha»");
  EXPECT_EQ(list[1]["id"], toggled_id);

  // The sync is scheduled the way every edit schedules it, and a view is requested.
  auto deadlines = f.ctl->deadlines.get();
  ASSERT_TRUE(deadlines.sync);
  EXPECT_EQ(deadlines.sync->at, test::FakeClock::at(5250));
  EXPECT_FALSE(deadlines.sync->notify);
  EXPECT_TRUE(deadlines.sync->pass_through);
  EXPECT_EQ(deadlines.view, test::FakeClock::at(5016));
  EXPECT_TRUE(f.ctl->lock_state()->status.pending);

  f.ctl->flush_host();
  auto toasts = f.host->payloads("toast");
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(json::dump_compact(toasts[0]), R"({"text":"Вернул как было до «Включён «Alpha»»","kind":"success"})");

  // The undo is itself undone by the next one.
  EXPECT_EQ(f.call("undo", json::Value::array({false})), (json::Value{{"ok", true}}));
  // false also picks the newest entry, which is now the undo itself, so Alpha is enabled again.
  EXPECT_EQ(f.enabled_on_disk(), std::vector<std::string>{f.a});
  // history.json holds the same list as memory.
  auto on_disk = library::read_history(test::read_file(f.dir / "history.json"));
  ASSERT_TRUE(on_disk);
  // history.json read back equals the list in memory.
  EXPECT_EQ(*on_disk, f.ctl->lock_state()->library.history);
}

TEST(History, UndoByIdAndUnknownIds) {
  HistoryFixture f;
  f.toggle(f.a, true);
  f.toggle(f.b, true);
  // historyList is newest first, so index 1 is the first toggle.
  const std::string first_id = f.call("historyList")[1]["id"];

  const auto before = test::read_file(f.dir / "state.json");
  // An unknown id fails and leaves state.json unchanged byte for byte, with the history still two
  // entries long.
  EXPECT_EQ(f.call("undo", json::Value::array({"h_nope"})), (json::Value{{"ok", false}}));
  EXPECT_EQ(test::read_file(f.dir / "state.json"), before);
  EXPECT_EQ(f.call("historyList").size(), 2u);

  // Back to before the first change: both switched off.
  EXPECT_EQ(f.call("undo", json::Value::array({first_id})), (json::Value{{"ok", true}}));
  // Undoing to an older entry restores the state from before it, taking back both toggles in one
  // step.
  EXPECT_TRUE(f.enabled_on_disk().empty());
  EXPECT_EQ(f.call("historyList")[0]["label"], "Отмена: Включён «Alpha»");
}

TEST(History, UndoBringsARemovedModBackFromTheTrash) {
  HistoryFixture f;
  f.toggle(f.c, true);
  {
    // Pushes the removal step and then trashes the mod, both under the two locks.
    auto action = f.ctl->lock_action();
    auto s = f.ctl->lock_state();
    library::push_history(s->library, i18n::tr("Удалён «{0}»", {"Gamma"}));
    ASSERT_TRUE(library::trash_mod(s->library, f.c).has_value());
  }
  EXPECT_FALSE(std::filesystem::exists(f.dir / "library" / f.c));

  EXPECT_EQ(f.call("undo"), (json::Value{{"ok", true}}));
  EXPECT_TRUE(std::filesystem::exists(f.dir / "library" / f.c));
  auto saved = test::saved_state(f.dir.path());
  EXPECT_TRUE(saved.mods.contains(f.c));
  // The restored mod returns to its old place in the order and to the enabled list.
  EXPECT_EQ(saved.order, (std::vector<std::string>{f.a, f.b, f.c}));
  EXPECT_EQ(saved.profiles[0].enabled, std::vector<std::string>{f.c});
  f.ctl->flush_host();
  auto toasts = f.host->payloads("toast");
  ASSERT_EQ(toasts.size(), 1u);
  // The toast follows the undone label with each mod brought back from the trash.
  EXPECT_EQ(toasts[0]["text"], "Вернул как было до «Удалён «Gamma»» · из корзины: Gamma");
}

}  // namespace
