/*
 * Checks small controller helpers, each against a case table. human_size picks the unit and
 * decimals by magnitude, and error_text replaces the message only for busy and full-disk errors.
 * needs_english_fix, set_choice_setting and features::today_string formatting are checked too.
 */
#include <gtest/gtest.h>

#include "controller/runtime/user_texts.hpp"
#include "controller/game/mounts.hpp"
#include "controller/runtime/settings_patch.hpp"
#include "features/backups.hpp"
#include "fixture.hpp"

using namespace zelv;
using namespace zelv::controller;

namespace {

TEST(Helpers, HumanSizeUnitsAndDecimals) {
  // Bytes and kilobytes are whole numbers, megabytes take one decimal and gigabytes two. 1536
  // bytes is 1.5 KB and rounds to 2 KB. 1048575 stays in kilobytes as 1024 because the unit is
  // chosen before rounding.
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 Б"},
      {1023, "1023 Б"},
      {1024, "1 КБ"},
      {1536, "2 КБ"},
      {1048575, "1024 КБ"},
      {1048576, "1.0 МБ"},
      {1572864, "1.5 МБ"},
      {1073741823, "1024.0 МБ"},
      {1073741824, "1.00 ГБ"},
      {5368709120ull * 3, "15.00 ГБ"},
  };
  for (auto [bytes, text] : cases) EXPECT_EQ(human_size(bytes), text) << bytes;
}

TEST(Helpers, ErrorTextByKind) {
  EXPECT_EQ(error_text({"boom", fsutil::FsErrorKind::Busy}),
            "Файлы Dota заняты. Закрой игру (и проверь, что Steam не обновляет её) и попробуй ещё раз.");
  EXPECT_EQ(error_text({"boom", fsutil::FsErrorKind::DiskFull}), "На диске закончилось место");
  for (auto k : {fsutil::FsErrorKind::Other, fsutil::FsErrorKind::Cancelled, fsutil::FsErrorKind::NotFound})
    EXPECT_EQ(error_text({"own text", k}), "own text");
}

TEST(Helpers, EnglishFixIsNeededOnlyForExactEnglishInTheLanguageMount) {
  zelv::test::TempDir dir;
  auto lib = zelv::test::empty_library(dir.path());
  // The default settings need the fix; only exactly "English" or the gameinfo mount turn it off,
  // so lowercase "english" under any other mount still needs it.
  EXPECT_TRUE(needs_english_fix(lib));
  lib.state.settings.gameLang = "English";
  EXPECT_FALSE(needs_english_fix(lib));
  lib.state.settings.gameLang = "english";
  lib.state.settings.mount = "gameinfo";
  EXPECT_FALSE(needs_english_fix(lib));
  lib.state.settings.mount = "anything else";
  EXPECT_TRUE(needs_english_fix(lib));
}

TEST(Helpers, ChoiceSettingTakesOnlyAnAllowedString) {
  auto patch = *json::parse(R"({"theme":"Dark","ui":"glass","accent":3,"mount":"gameinfo"})");
  json::Value out = json::Value::object();
  // Only a string that exactly matches an allowed value is copied: "Dark" fails on case, 3 is not
  // a string, and an absent key adds nothing.
  set_choice_setting(patch, "theme", {"system", "light", "dark"}, out);
  set_choice_setting(patch, "accent", {"blue", "purple"}, out);
  set_choice_setting(patch, "wallpaper", {"aurora"}, out);
  EXPECT_EQ(out, json::Value::object());
  set_choice_setting(patch, "ui", {"kestrow", "glass"}, out);
  set_choice_setting(patch, "mount", {"language", "gameinfo"}, out);
  EXPECT_EQ(json::dump_compact(out), R"({"ui":"glass","mount":"gameinfo"})");
}

TEST(Helpers, TodayString) {
  using namespace std::chrono;
  EXPECT_EQ(features::today_string(year_month_day{year{2026}, March, day{1}}), "2026-03-01");
  // Without an argument it formats today, always ten characters as YYYY-MM-DD.
  EXPECT_EQ(features::today_string().size(), 10u);
}

}  // namespace
