#pragma once
// Work handed to the GTK main thread from any thread, run there in the order it was handed over.
#include <functional>

namespace zelv::app {

// Queues `fn` for the main loop; jobs posted from any threads run one after the other in posting
// order. Safe before the main loop runs (they run once it does).
void post_to_main(std::function<void()> fn);

// Runs `fn` on the main thread and waits for it; runs it at once when called on the main thread.
void run_on_main(const std::function<void()>& fn);

// Marks the calling thread as the main thread (the run step does, before the loop starts).
void set_main_thread();
bool on_main_thread();

}  // namespace zelv::app
