/*
 * Turns GTK's asynchronous folder chooser into a blocking call for a task thread. The calling
 * thread posts the dialog to the main loop and waits on a future; the response handler fulfils the
 * promise on the loop and frees it. On the loop's own thread the wait would block the very loop
 * that has to deliver the response.
 */
#include "host/webkitgtk/folder_dialog.hpp"

#include <future>
#include <memory>

#include "host/main_loop.hpp"
#include "host/webkitgtk/callback_guard.hpp"

namespace tessary::host {

namespace {

using Choice = std::promise<std::optional<std::string>>;

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) noexcept {
  std::unique_ptr<Choice> choice(static_cast<Choice*>(data));
  guarded_void(
      "folder dialog",
      [&] {
        std::optional<std::string> folder;
        if (response == GTK_RESPONSE_ACCEPT) {
          if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            folder = name;
            g_free(name);
          }
        }
        choice->set_value(std::move(folder));
      },
      // The caller waits for the choice: a failure answers as cancelled.
      [&]() noexcept {
        try {
          choice->set_value(std::nullopt);
        } catch (...) {
          // Already set.
        }
      });
  // GTK does not own a native dialog, so the reference from its creation is dropped here, after
  // the last use.
  g_object_unref(dialog);
}

}  // namespace

std::optional<std::string> pick_folder_on_main_loop(const std::optional<std::string>& start_folder,
                                                    std::function<GtkWindow*()> owner) {
  auto* choice = new Choice();
  std::future<std::optional<std::string>> chosen = choice->get_future();
  run_on_main_loop([choice, start_folder, owner = std::move(owner)] {
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(nullptr, owner(), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    if (start_folder) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start_folder->c_str());
    // From here on_response owns the promise and deletes it.
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), choice);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  });
  return chosen.get();
}

}  // namespace tessary::host
