/*
 * Checks the dispatcher that looks a method name up in a method table and runs its handler against
 * the controller returned by a getter, answering with a value or an error text. Unknown names fail
 * with the name as given, while an exception from a handler or from the getter, and a null
 * controller, all become the one internal-failure text in the current language. The tests also pin
 * which methods build_method_table registers and that a duplicate name throws. They show how the
 * positional readers in args.hpp turn each JSON type into strings, optional strings, flags,
 * patches and lists.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "controller/runtime/args.hpp"
#include "controller/runtime/dispatcher.hpp"
#include "controller/wiring/method_table.hpp"
#include "core/language/language.hpp"
#include "fixture.hpp"
#include "i18n/i18n.hpp"
#include "support/temp_dir.hpp"

using namespace zelv;
using namespace zelv::controller;
using zelv::test::ControllerFixture;

namespace {

// Dereferences the parse result without checking it, so it is only ever given literals that are
// valid JSON.
json::Value parse(const char* text) { return *json::parse(text); }

TEST(Dispatcher, UnknownMethodFailsWithItsName) {
  ControllerFixture f;
  // The getter is a lambda, so the dispatcher fetches the controller on each call; the fixture's
  // ctl is captured by reference.
  Dispatcher d(build_method_table(), [&] { return f.ctl; });
  auto a = d.api_task("View", json::Value::array());
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error(), "unknown method View");
  // Names are matched exactly with no trimming: the leading space makes the name unknown, and the
  // message keeps both spaces.
  a = d.api_task(" i18n", json::Value::array());
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error(), "unknown method  i18n");
  // Untranslated whatever the language.
  i18n::set_lang("en");
  a = d.api_task("nope", json::Value::array());
  // The default language is restored before the check, so a failing expectation cannot leave later
  // tests in English.
  i18n::set_lang("ru");
  EXPECT_EQ(a.error(), "unknown method nope");
}

TEST(Dispatcher, InternalFailureIsCaughtAtTheBoundary) {
  ControllerFixture f;
  MethodTable t = build_method_table();
  // The throwing methods are added to a copy of the built table, so they sit beside the real ones.
  t.add("boom", [](const Call&) -> json::Value { throw std::runtime_error("bad"); });
  t.add("lockAndBoom", [](const Call& c) -> json::Value {
    // Both locks are taken in the order the editing handlers use, action then state, and the throw
    // happens while they are held; the guards are locals, so only unwinding frees them.
    auto action = c.ctl.lock_action();
    auto s = c.ctl.lock_state();
    throw std::out_of_range("x");
  });
  Dispatcher d(std::move(t), [&] { return f.ctl; });
  auto a = d.api_task("boom", json::Value::array());
  ASSERT_FALSE(a);
  // The handler's own message "bad" never reaches the caller; only the internal-failure text does.
  EXPECT_EQ(a.error(), "Внутренняя ошибка программы");
  // Locks are released by unwinding and the controller goes on serving.
  a = d.api_task("lockAndBoom", json::Value::array());
  ASSERT_FALSE(a);
  // try_lock_action succeeding shows the action lock was freed after the throw; a leaked lock
  // would make this fail rather than block.
  EXPECT_TRUE(f.ctl->try_lock_action().owns_lock());
  EXPECT_TRUE(d.api_task("i18n", json::Value::array()).has_value());

  i18n::set_lang("en");
  a = d.api_task("boom", json::Value::array());
  i18n::set_lang("ru");
  // In English the answer is the dictionary's translation of the Russian text, or that text itself
  // when the dictionary has no entry for it.
  EXPECT_EQ(a.error(), i18n::load_dictionary().value("Внутренняя ошибка программы", "Внутренняя ошибка программы"));
}

TEST(Dispatcher, RequestBeforeTheControllerIsStoredIsAnInternalFailure) {
  // An empty shared pointer from the getter is a request arriving before any controller exists; it
  // yields the internal failure instead of being dereferenced.
  Dispatcher none(build_method_table(), [] { return std::shared_ptr<ControllerState>(); });
  auto a = none.api_task("i18n", json::Value::array());
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error(), "Внутренняя ошибка программы");
  Dispatcher throwing(build_method_table(),
                      []() -> std::shared_ptr<ControllerState> { throw std::logic_error("not stored"); });
  // A getter that throws is caught at the same boundary as a handler that throws.
  EXPECT_EQ(throwing.api_task("i18n", json::Value::array()).error(), "Внутренняя ошибка программы");
}

TEST(Dispatcher, TableHoldsTheBuiltMethods) {
  auto t = build_method_table();
  // Each of these names must be registered by build_method_table; the streamed name shows which
  // one is missing.
  for (const char* m :
       {"i18n", "languages", "cancelTask", "historyList", "undo", "view", "createProfile", "renameProfile",
        "deleteProfile", "activateProfile", "toggle", "setAll", "rename", "remove", "reorder", "details"})
    EXPECT_TRUE(t.contains(m)) << m;
  // Methods whose handlers are not built are not in the table.
  for (const char* m : {"rendererReady", "copyText"}) EXPECT_FALSE(t.contains(m)) << m;
  // Adding a name already in the table throws logic_error instead of replacing the handler.
  EXPECT_THROW(t.add("i18n", [](const Call&) { return json::Value(); }), std::logic_error);
}

TEST(Dispatcher, OwnMethodsAnswer) {
  ControllerFixture f;
  Dispatcher d(build_method_table(), [&] { return f.ctl; });
  auto a = d.api_task("i18n", json::Value::array());
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, i18n::i18n_answer());
  // Surplus positional arguments are ignored by methods that take none.
  a = d.api_task("languages", parse(R"([1, "ignored"])"));
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, language::list_languages());
  // Arguments that are not an array count as none.
  a = d.api_task("cancelTask", json::Value("t1"));
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->is_null());
}

TEST(ArgumentReaders, EveryTypeAtEveryReader) {
  // One value of each JSON type, each at its own position, so every reader is tried on every type.
  const auto args = parse(R"([null, false, true, 0, 2.5, -1, "", "abc", [1,"a"], {"k":[true]}])");
  struct Row {
    std::size_t pos;
    std::string str;
    std::optional<std::string> opt;
    bool flag;
  };
  // Per position: arg_string, arg_opt_string and arg_bool results. Null, the empty string and a
  // missing position read as empty, with no optional string. false reads as "false" but also has
  // no optional string. Arrays and objects are dumped compactly, and the flag is false only for
  // null, false, zero and the empty string.
  const Row rows[] = {
      {0, "", std::nullopt, false},
      {1, "false", std::nullopt, false},
      {2, "true", "true", true},
      {3, "0", "0", false},
      {4, "2.5", "2.5", true},
      {5, "-1", "-1", true},
      {6, "", std::nullopt, false},
      {7, "abc", "abc", true},
      {8, R"([1,"a"])", R"([1,"a"])", true},
      {9, R"({"k":[true]})", R"({"k":[true]})", true},
      {10, "", std::nullopt, false},  // past the end: missing
  };
  for (const auto& r : rows) {
    EXPECT_EQ(arg_string(args, r.pos), r.str) << r.pos;
    EXPECT_EQ(arg_opt_string(args, r.pos), r.opt) << r.pos;
    EXPECT_EQ(arg_bool(args, r.pos), r.flag) << r.pos;
  }
  EXPECT_EQ(arg_value(args, 8), parse(R"([1,"a"])"));
  // A position far past the end reads as null rather than failing.
  EXPECT_TRUE(arg_value(args, 99).is_null());
  // Unsigned, signed and floating zeros all read as false.
  const auto zeros = parse(R"([0, -0, 0.0, -0.0, 1e-300])");
  EXPECT_FALSE(arg_bool(zeros, 0));
  EXPECT_FALSE(arg_bool(zeros, 1));
  EXPECT_FALSE(arg_bool(zeros, 2));
  EXPECT_FALSE(arg_bool(zeros, 3));
  EXPECT_TRUE(arg_bool(zeros, 4));
  // A non-array list has no positions.
  EXPECT_EQ(arg_string(json::Value("abc"), 0), "");
}

TEST(ArgumentReaders, PatchAndLists) {
  EXPECT_EQ(json::dump_compact(arg_settings_patch(parse(R"([{"theme":"dark","x":1}])"))), R"({"theme":"dark","x":1})");
  for (const char* other : {"[]", "[null]", R"([["a"]])", R"(["dark"])"})
    EXPECT_EQ(arg_settings_patch(parse(other)), json::Value::object()) << other;

  EXPECT_EQ(arg_string_list(parse(R"([["m_a", 12, null, {"a":1}]])")),
            (std::vector<std::string>{"m_a", "12", "null", R"({"a":1})"}));
  EXPECT_TRUE(arg_string_list(parse(R"(["m_a"])")).empty());

  zelv::test::TempDir dir;
  zelv::test::write_file(dir / "a.vpk", "x");
  std::filesystem::create_directories(dir / "folder");
  json::Value list = json::Value::array();
  list.push_back(json::Value::array(
      {(dir / "a.vpk").string(), 5, (dir / "missing.zip").string(), (dir / "folder").string(), "", true}));
  auto paths = arg_path_list(list);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0], dir / "a.vpk");
  EXPECT_EQ(paths[1], dir / "folder");
  EXPECT_TRUE(arg_path_list(parse(R"(["/"])")).empty());
}

}  // namespace
