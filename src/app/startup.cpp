#include "app/startup.hpp"

#include <chrono>
#include <thread>

namespace zelv::app {

void start_startup_threads(App& app, const Backend&) {
  std::thread([&app] {
    std::this_thread::sleep_for(std::chrono::seconds(5));
    if (!app.state.hidden && !app.state.window_shown) show_main_window(app);
  }).detach();
}

}  // namespace zelv::app
