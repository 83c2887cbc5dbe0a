#include "host/main_thread.h"

#include <atomic>
#include <thread>

#include <glib.h>

namespace halbor::host {
namespace {

std::atomic<std::thread::id> main_thread_id{};

gboolean run_posted_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void adopt_main_thread() { main_thread_id = std::this_thread::get_id(); }

void post_to_main(std::function<void()> run) {
  if (std::this_thread::get_id() == main_thread_id.load()) {
    run();
    return;
  }
  // Not g_main_context_invoke: from a thread that finds the context unowned, it runs the work
  // right there.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_posted_once, new std::function<void()>(std::move(run)),
                        delete_posted);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

}  // namespace halbor::host
