#pragma once
// GTK's own texts in its dialogs (the file chooser's places, columns and questions) come from
// gettext, which speaks the system's language; these calls make it speak the program's instead.

namespace zelv::app {

// Call once before gtk_init, while the process has one thread: the language variable is made to
// exist, so that later changes only replace its value and never move the environment under a
// thread that reads it.
void reserve_toolkit_language();

// Makes gettext answer in the program's current language ("ru" or "en"). Leaves the plain "C"
// locale for "C.UTF-8" first, since gettext ignores a chosen language under "C". Main thread only.
void follow_program_language();

}  // namespace zelv::app
