/*
 * Carries C++ closures through GLib's C callbacks: each is moved to the heap, called through a
 * plain pointer by run_work, and deleted by free_work when GLib lets go of its source.
 */
#include "host/main_loop.hpp"

#include <glib.h>

namespace tessary::host {

namespace {

gboolean run_work(gpointer work) {
  (*static_cast<std::function<void()>*>(work))();
  // Ends the source after one call; otherwise the loop would run the same work again.
  return G_SOURCE_REMOVE;
}

void free_work(gpointer work) { delete static_cast<std::function<void()>*>(work); }

}  // namespace

void run_on_main_loop(std::function<void()> work) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, &run_work, new std::function<void()>(std::move(work)),
                             &free_work);
}

void run_on_idle_once(std::function<void()> work) {
  g_idle_add_full(G_PRIORITY_HIGH, &run_work, new std::function<void()>(std::move(work)), &free_work);
}

}  // namespace tessary::host
