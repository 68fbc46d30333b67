#pragma once
// Handing work to the interface thread (the one running the GTK main loop).

#include <functional>

namespace tolvaric::platform {

// Call once, on the thread that will run the main loop.
void mark_ui_thread();
bool on_ui_thread();

// Queues `work` to run on the interface thread's main loop. Never runs it in place. Answers false
// when the main loop is gone, in which case `work` is dropped.
bool post_to_ui(std::function<void()> work);

// Stops accepting work: called when the main loop ends.
void close_ui_queue();

}  // namespace tolvaric::platform
