#pragma once
// The threads the setup step starts once the window exists.
#include "app/app.hpp"
#include "app/setup.hpp"

namespace zelv::app {

// Starts the start-up threads: the fallback that shows the window after 5 s unless the program was
// started hidden or the page showed it already.
void start_startup_threads(App& app, const Backend& backend);

}  // namespace zelv::app
