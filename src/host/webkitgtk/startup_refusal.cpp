/*
 * Prints a message to standard error and, where GTK can open a display, shows it in a dialog until
 * that is closed.
 */
#include "host/startup_refusal.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <string>

namespace tessary::host {

void show_startup_refusal(std::string_view message) {
  // A string_view need not end in a null byte, which %s relies on.
  const std::string text(message);
  std::fprintf(stderr, "%s\n", text.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return;
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "Tessary Launcher");
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

}  // namespace tessary::host
