// GTK's own texts in its dialogs follow the program's language, whatever the system speaks.
#include <gtest/gtest.h>
#include <glib.h>
#include <libintl.h>

#include <string>

#include "app/toolkit_language.hpp"
#include "i18n/i18n.hpp"

namespace zelv::app {
namespace {

TEST(ToolkitLanguage, GtkTextsFollowTheProgramsLanguage) {
  reserve_toolkit_language();
  // As GTK itself binds its catalog at start.
  bind_textdomain_codeset("gtk30", "UTF-8");
  auto cancel = [] { return std::string(g_dgettext("gtk30", "_Cancel")); };
  for (const char* lang : {"ru", "en", "ru"}) {
    SCOPED_TRACE(lang);
    i18n::set_lang(lang);
    follow_program_language();
    EXPECT_EQ(cancel(), std::string(lang) == "ru" ? "_Отмена" : "_Cancel");
  }
  i18n::set_lang("ru");
}

}  // namespace
}  // namespace zelv::app
