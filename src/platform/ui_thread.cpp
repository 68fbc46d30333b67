#include "platform/ui_thread.h"

#include <glib.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace tolvaric::platform {

namespace {

std::thread::id ui_thread_id;
std::mutex queue_mutex;
bool queue_open = true;

gboolean run_work(gpointer data) {
  auto* work = static_cast<std::function<void()>*>(data);
  (*work)();
  return G_SOURCE_REMOVE;
}

void drop_work(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void mark_ui_thread() {
  ui_thread_id = std::this_thread::get_id();
}

bool on_ui_thread() {
  return std::this_thread::get_id() == ui_thread_id;
}

bool post_to_ui(std::function<void()> work) {
  std::lock_guard lock(queue_mutex);
  if (!queue_open) return false;
  g_idle_add_full(G_PRIORITY_DEFAULT, run_work, new std::function<void()>(std::move(work)),
                  drop_work);
  return true;
}

void close_ui_queue() {
  std::lock_guard lock(queue_mutex);
  queue_open = false;
}

}  // namespace tolvaric::platform
