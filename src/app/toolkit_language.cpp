#include "app/toolkit_language.hpp"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "i18n/i18n.hpp"

// glibc's count of loaded catalogs: raising it drops the translations gettext has cached, which
// still belong to the language chosen before.
extern "C" int _nl_msg_cat_cntr;

namespace zelv::app {

void reserve_toolkit_language() {
  // An empty value counts as unset, so the system's language holds until the program chooses.
  if (!std::getenv("LANGUAGE")) ::setenv("LANGUAGE", "", 0);
}

void follow_program_language() {
  const char* messages = std::setlocale(LC_MESSAGES, nullptr);
  if (messages && (std::strcmp(messages, "C") == 0 || std::strcmp(messages, "POSIX") == 0))
    (void)std::setlocale(LC_MESSAGES, "C.UTF-8");
  const std::string want = i18n::current_lang() == "en" ? "en" : "ru";
  const char* now = std::getenv("LANGUAGE");
  if (now && want == now) return;
  ::setenv("LANGUAGE", want.c_str(), 1);
  ++_nl_msg_cat_cntr;
}

}  // namespace zelv::app
