/*
 * Tests translation: placeholder filling by format, tr looking up exact Russian text only while
 * English is selected, set_lang accepting nothing but "en", the language answer sent to the page,
 * one-time loading of the dictionary under concurrent first use, and the embedded dictionary's
 * rules for order, placeholders, spaces, plural forms and quotes, plus translations pinned word
 * for word. The language is process-wide state, so the fixture puts it back to Russian around each
 * test; the dictionary tests read the loaded dictionary directly and do not depend on it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/json/json.hpp"
#include "i18n/i18n.hpp"
#include "support/language_text.hpp"

namespace i18n = zelv::i18n;
namespace json = zelv::json;
using zelv::test::has_cyrillic;

namespace {

// Every test starts and ends in Russian, the process default.
class I18n : public ::testing::Test {
 protected:
  void SetUp() override { i18n::set_lang("ru"); }
  // Resetting after the test too keeps a failed English test from leaving the tests that follow,
  // fixture or not, running in English.
  void TearDown() override { i18n::set_lang("ru"); }
};

// Collects every {digits} occurrence with repeats, so a key with {0} twice needs {0} twice in
// English; {}, {x} and {-1} are not placeholders here.
std::multiset<std::string> placeholders(const std::string& s) {
  static const std::regex re(R"(\{\d+\})");
  std::multiset<std::string> out;
  for (std::sregex_iterator it(s.begin(), s.end(), re), end; it != end; ++it) out.insert(it->str());
  return out;
}

// Splits at every bar and keeps empty parts, so "a||b" gives a, empty, b and text with no bar
// gives one part; an empty form thus reaches the plural checks.
std::vector<std::string> split_bar(const std::string& s) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t pos; (pos = s.find('|', start)) != std::string::npos; start = pos + 1)
    parts.push_back(s.substr(start, pos - start));
  parts.push_back(s.substr(start));
  return parts;
}

// Counts only the space character; for an all-space string both this and trailing_spaces return
// its full length.
std::size_t leading_spaces(const std::string& s) {
  std::size_t n = 0;
  while (n < s.size() && s[n] == ' ') ++n;
  return n;
}

std::size_t trailing_spaces(const std::string& s) {
  std::size_t n = 0;
  while (n < s.size() && s[s.size() - 1 - n] == ' ') ++n;
  return n;
}

}  // namespace

TEST(I18nFormat, Table) {
  struct Case {
    const char* text;
    std::vector<std::string_view> args;
    const char* want;
  };
  // The cases pin these rules: only decimal digits between braces form a placeholder, leading
  // zeros are allowed, an index past the arguments stays as written however many digits it has,
  // text around a placeholder is copied so "{{0}}" gives "{a}", and a lone brace at the end is
  // kept.
  const Case cases[] = {
      {"{1} и {0}", {"a", "b"}, "b и a"},
      {"{0}{0}{1}", {"x", "y"}, "xxy"},
      {"{2}", {"a"}, "{2}"},
      {"{}", {"a"}, "{}"},
      {"{0}", {}, "{0}"},
      {"no braces", {"a"}, "no braces"},
      {"{x} {0", {"a"}, "{x} {0"},
      {"{-1} {+0} { 0} {0 }", {"a"}, "{-1} {+0} { 0} {0 }"},
      {"{{0}}", {"a"}, "{a}"},
      {"end {", {"a"}, "end {"},
      {"{00}|{01}", {"a", "b"}, "a|b"},
      {"{10}", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"}, "ten"},
      {"{99999999999999999999999}", {"a"}, "{99999999999999999999999}"},
      {"{18446744073709551616}", {"a"}, "{18446744073709551616}"},
      // Inserted arguments are never scanned again.
      {"{0} {1}", {"{1}", "b"}, "{1} b"},
      {"Размер: {0}", {"12 МБ"}, "Размер: 12 МБ"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(i18n::format(c.text, std::span<const std::string_view>(c.args)), c.want) << c.text;
  }
  // The initializer-list overload fills the same way as the span form.
  EXPECT_EQ(i18n::format("{0} из {1}", {"3", "7"}), "3 из 7");
}

TEST_F(I18n, TranslatesOnlyInEnglish) {
  const char* text = "Проверено. Внимания требуют: {0}";
  // In Russian the text comes back with its arguments filled and no translation.
  EXPECT_EQ(i18n::tr(text, {"A, B"}), "Проверено. Внимания требуют: A, B");
  i18n::set_lang("en");
  EXPECT_EQ(i18n::tr(text, {"A, B"}), "Checked. Need attention: A, B");
  std::vector<std::string> args{"A, B"};
  // The span of std::string overload gives the same result as the string_view list.
  EXPECT_EQ(i18n::tr(text, std::span<const std::string>(args)), "Checked. Need attention: A, B");
  EXPECT_EQ(i18n::tr("Мод не найден"), "Mod not found");
}

TEST_F(I18n, UnknownTextStaysRussianWithArgumentsFilled) {
  i18n::set_lang("en");
  // A text without an English entry is still filled, and an index with no argument ({1} with one
  // argument) stays literal.
  EXPECT_EQ(i18n::tr("Такого текста нет: {0} и {1}", {"a", "b"}), "Такого текста нет: a и b");
  EXPECT_EQ(i18n::tr("Такого текста нет: {1}", {"a"}), "Такого текста нет: {1}");
  EXPECT_EQ(i18n::tr(""), "");
}

TEST_F(I18n, LookupIsExact) {
  i18n::set_lang("en");
  // Lookup has no trimming or case folding: the key ends in a space, so without it, with a leading
  // space or with a lowercase first letter the Russian comes back unchanged.
  EXPECT_EQ(i18n::tr("Версия "), "Version ");
  EXPECT_EQ(i18n::tr("Версия"), "Версия");
  EXPECT_EQ(i18n::tr("мод не найден"), "мод не найден");
  EXPECT_EQ(i18n::tr(" Мод не найден"), " Мод не найден");
}

TEST_F(I18n, SetLangOnlyEnSelectsEnglish) {
  EXPECT_EQ(i18n::current_lang(), "ru");
  // Each value is tried right after English was set, so the check shows that every value other
  // than exactly "en", including empty, padded or capitalized forms, switches back to Russian
  // rather than being ignored.
  for (const char* other : {"de", "EN", "En", "", "en ", " en", "ru", "english"}) {
    i18n::set_lang("en");
    ASSERT_EQ(i18n::current_lang(), "en");
    i18n::set_lang(other);
    EXPECT_EQ(i18n::current_lang(), "ru") << '"' << other << '"';
    EXPECT_EQ(i18n::tr("Мод не найден"), "Мод не найден");
  }
}

TEST_F(I18n, AnswerInRussianHasEmptyDictionary) {
  // Compact output also fixes member order: lang first, then dict.
  EXPECT_EQ(json::dump_compact(i18n::i18n_answer()), R"({"lang":"ru","dict":{}})");
  EXPECT_TRUE(i18n::dictionary_for_ui().empty());
}

TEST_F(I18n, AnswerInEnglishCarriesDictionaryInAssetOrder) {
  i18n::set_lang("en");
  json::Value answer = i18n::i18n_answer();
  ASSERT_TRUE(answer.is_object());
  std::vector<std::string> top;
  for (const auto& [k, v] : answer.items()) top.push_back(k);
  EXPECT_EQ(top, (std::vector<std::string>{"lang", "dict"}));
  EXPECT_EQ(answer["lang"], "en");

  auto raw = json::parse_strict(i18n::embedded_dictionary());
  ASSERT_TRUE(raw) << raw.error();
  std::vector<std::string> asset_keys, answer_keys;
  for (const auto& [k, v] : raw->items()) asset_keys.push_back(k);
  for (const auto& [k, v] : answer["dict"].items()) answer_keys.push_back(k);
  // Key lists are compared as sequences so the answer keeps the asset's entry order.
  EXPECT_EQ(answer_keys, asset_keys);
  EXPECT_EQ(answer["dict"], *raw);
  EXPECT_EQ(i18n::dictionary_for_ui(), *raw);
  ASSERT_FALSE(asset_keys.empty());
  // Entries sort by byte order, so this key, beginning with a space, comes first.
  EXPECT_EQ(asset_keys.front(), " (автор — Yarrowind и сообщество, лицензия MIT). Zelvora не связан с Valve.");

  // The page keeps what it got; switching back empties later answers only.
  i18n::set_lang("ru");
  // Only the answer empties; load_dictionary still returns the whole parsed dictionary after
  // switching back to Russian.
  EXPECT_TRUE(i18n::i18n_answer()["dict"].empty());
  EXPECT_EQ(i18n::load_dictionary(), *raw);
}

TEST_F(I18n, ConcurrentFirstUseSeesOneDictionary) {
  i18n::set_lang("en");
  constexpr int kThreads = 8;
  std::atomic<int> ready{0};
  std::vector<const json::Value*> seen(kThreads);
  std::vector<std::string> words(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      words[i] = i18n::tr("Готово");
      seen[i] = &i18n::load_dictionary();
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(words[i], "Done");
    EXPECT_EQ(seen[i], seen[0]);
  }
}

TEST(I18nDictionary, WholeAssetIsSound) {
  const std::string_view text = i18n::embedded_dictionary();
  auto parsed = json::parse_strict(text);
  ASSERT_TRUE(parsed) << parsed.error();
  ASSERT_TRUE(parsed->is_object());
  // Stored in the program's own layout, so edits keep diffs clean.
  EXPECT_EQ(std::string(text), json::dump_pretty(*parsed) + "\n");

  // Language names stay in their own script; these keys must map to themselves and are spared the
  // Cyrillic and quote checks.
  const std::set<std::string> russian_on_purpose{"Русский", "Русский / English"};
  std::set<std::string> keys;
  std::size_t plural = 0, fragments = 0, with_placeholders = 0;
  std::string previous;
  for (const auto& [key, value] : parsed->items()) {
    SCOPED_TRACE(key);
    // A key seen twice in the parsed items fails here.
    EXPECT_TRUE(keys.insert(key).second) << "repeated key";
    // Sorted by code point (byte order of UTF-8), so additions land in one place and merge cleanly.
    if (!previous.empty()) {
      EXPECT_LT(previous, key) << "out of order after: " << previous;
    }
    previous = key;
    ASSERT_TRUE(value.is_string());
    const auto& en = value.get_ref<const std::string&>();
    EXPECT_FALSE(en.empty());

    const auto ph = placeholders(key);
    // English must have the same placeholders with the same counts, and only {0}, {1} and {2} are
    // allowed.
    EXPECT_EQ(placeholders(en), ph);
    for (const auto& p : ph) EXPECT_TRUE(p == "{0}" || p == "{1}" || p == "{2}") << p;
    if (!ph.empty()) ++with_placeholders;

    // Keys with edge spaces are fragments joined to other text, so English keeps the same number
    // of spaces at each end, e.g. " и ещё {0}" and " and {0} more" both have one leading space.
    EXPECT_EQ(leading_spaces(en), leading_spaces(key));
    EXPECT_EQ(trailing_spaces(en), trailing_spaces(key));
    if (leading_spaces(key) + trailing_spaces(key) > 0) ++fragments;

    // A bar marks a counted phrase: three Russian forms against two English ones, e.g.
    // "файл|файла|файлов" and "file|files", none empty; English may carry a bar only when the key
    // does.
    if (key.find('|') != std::string::npos) {
      ++plural;
      auto ru_forms = split_bar(key);
      auto en_forms = split_bar(en);
      EXPECT_EQ(ru_forms.size(), 3u);
      ASSERT_EQ(en_forms.size(), 2u);
      for (const auto& f : ru_forms) EXPECT_FALSE(f.empty());
      for (const auto& f : en_forms) EXPECT_FALSE(f.empty());
    } else {
      EXPECT_EQ(en.find('|'), std::string::npos);
    }

    if (russian_on_purpose.contains(key)) {
      EXPECT_EQ(en, key);
    } else {
      // Outside the exempt keys English must hold no Cyrillic, which catches entries left
      // untranslated.
      EXPECT_FALSE(has_cyrillic(en)) << en;
      // English uses curly quotes throughout.
      EXPECT_EQ(en.find("«"), std::string::npos) << en;
      EXPECT_EQ(en.find("»"), std::string::npos) << en;
      EXPECT_EQ(en.find('"'), std::string::npos) << en;
    }
  }
  // The listed entries, then messages the program added since (errors of its own checks).
  EXPECT_GE(keys.size(), 863u);
  EXPECT_EQ(parsed->size(), keys.size());
  // The settled list below holds eleven plural entries, so together these checks mean it covers
  // every plural entry.
  EXPECT_EQ(plural, 11u);
  // Lower bounds let the dictionary grow without editing the test, while the exact plural count
  // flags any new counted phrase.
  EXPECT_GE(fragments, 19u);
  EXPECT_GE(with_placeholders, 139u);
}

// Each listed Russian key must be present and map to exactly this English, including edge spaces,
// curly quotes and bar-separated forms.
TEST(I18nDictionary, SettledTranslations) {
  const std::pair<const char*, const char*> settled[] = {
      {"Мод не найден", "Mod not found"},
      {"В профиле «Чистая Dota» все моды выключены. Выбери другой профиль.",
       "All mods are off in the “Clean Dota” profile. Pick another profile."},
      {"Вернул как было до «{0}»", "Restored to before “{0}”"},
      {" · из корзины: {0}", " · from the trash: {0}"},
      {"Проверено. Внимания требуют: {0}", "Checked. Need attention: {0}"},
      {"файл|файла|файлов", "file|files"},
      {" (стоит -language {0})", " (-language {0} is set)"},
      {" и ещё {0}", " and {0} more"},
      {" — работает другой мод. Перетащи этот выше, если нужен он",
       " — the other mod is used. Drag this one higher if you want it"},
      {" — работает этот мод", " — this mod is used"},
      {"Версия ", "Version "},
      {"Если ошибка уже появилась: Steam → Dota 2 → Свойства → Установленные файлы → «Проверить целостность», затем "
       "«Настройки → Проверить» в программе. ",
       "If the error already shows: Steam → Dota 2 → Properties → Installed files → “Verify integrity”, then “Settings "
       "→ Check” in the app. "},
      {"Её вызывает изменённый gameinfo.gi (так моды подключал старый способ). Сейчас по умолчанию моды подключаются "
       "«через язык игры»: ",
       "It is caused by an edited gameinfo.gi (that's how the old way loaded mods). Now mods load “via the game "
       "language” by default: "},
      {"Каждый патч Dota перезаписывает файл gameinfo.gi. Если Zelvora открыт или свёрнут в трей, он сам заметит это и "
       "подключит моды обратно (и пришлёт уведомление). ",
       "Every Dota patch rewrites game files. While Zelvora is open or in the tray, it notices and sets the mods up "
       "again (and sends a notification). "},
      {"Каталог модов — открытый проект ", "The mod catalog is the open project "},
      {"Моды меняют только то, что видишь ты, другие игроки их не видят. Но Valve официально не поддерживает изменение "
       "файлов игры, поэтому используешь их на свой риск. ",
       "Mods only change what you see; other players don't see them. But Valve doesn't officially support modified "
       "game files, so you use them at your own risk. "},
      {"Новые моды — из открытого каталога ", "New mods come from the open catalog "},
      {"Открой «Настройки» → «Подключение модов»: там должно быть «Подключено». Запускай Dota кнопкой «Запустить Dota» "
       "— перед запуском программа всё проверит. ",
       "Open “Settings” → “Mod loading”: it should say it's loaded. Start Dota with “Launch Dota” — the app checks "
       "everything first. "},
      {"Помогу с установкой, разберусь с ошибкой, приму идею для новой функции. ",
       "I'll help with installing, sort out errors and take ideas for new features. "},
      {"Профиль помнит, какие моды включены. Например: «Всё красиво» — со всеми скинами, «Рейтинг» — только HUD и "
       "шейдер. ",
       "A profile remembers which mods are on. For example: “Pretty” — with all skins, “Ranked” — only HUD and "
       "shader. "},
      {"Чем выше мод в списке, тем он главнее: если два мода меняют одно и то же, работает верхний. Перетаскивай "
       "строки за ",
       "The higher a mod is, the more it wins: if two mods change the same thing, the top one is used. Drag rows by "},
      {"вариант|варианта|вариантов", "option|options"},
      {"герой|героя|героев", "hero|heroes"},
      {"мод включён|мода включено|модов включено", "mod on|mods on"},
      {"мод|мода|модов", "mod|mods"},
      {"обновление мода|обновления модов|обновлений модов", "mod update|mod updates"},
      {"общий файл|общих файла|общих файлов", "shared file|shared files"},
      {"они лежат в папке языка (например dota_dutch), а Dota запускается с параметром -language — файлы Valve не "
       "меняются. ",
       "they sit in a language folder (e.g. dota_dutch) and Dota starts with -language — Valve's files aren't "
       "changed. "},
      {"скачан|скачано|скачано", "downloaded|downloaded"},
      {"скин|скина|скинов", "skin|skins"},
      {"мод можно обновить|мода можно обновить|модов можно обновить", "mod can be updated|mods can be updated"},
      {"мод отложен|мода отложено|модов отложено", "mod saved|mods saved"},
      {"Не получилось собрать английский текст: {0}", "Couldn't build the English texts: {0}"},
      {"Не получилось применить свои надписи: {0}", "Couldn't apply your texts: {0}"},
      {"Склеиваю {0} модов в один файл", "Packing {0} mods into one file"},
      {"После обновления Dota могли сломаться моды", "Mods may have broken after the Dota update"},
      {"Dota 2 не найдена", "Dota 2 not found"},
      {"Основной", "Main"},
      {"Внутренняя ошибка программы", "Internal error"},
      {"Steam ответил ошибкой {0}", "Steam returned error {0}"},
      {"Вышло обновление Dota 2", "Dota 2 update released"},
      {"Профиль", "Profile"},
      {"Русский", "Русский"},
      {"Русский / English", "Русский / English"},
  };
  // The loaded dictionary is read directly, so these checks hold in either language; this test has
  // no fixture.
  const json::Value& dict = i18n::load_dictionary();
  for (const auto& [ru, en] : settled) {
    auto it = dict.find(ru);
    ASSERT_NE(it, dict.end()) << ru;
    EXPECT_EQ(*it, en) << ru;
  }
}
