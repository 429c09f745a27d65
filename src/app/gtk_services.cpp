/*
 * Serves the controller's shell requests with GTK: file and folder choosers, a confirmation box,
 * the clipboard, and showing a file in the file manager. Dialog calls post their GTK work to the
 * main loop and block the caller until the dialog's response handler fulfils a promise. When an
 * answers file is given, choosers are skipped and its lines are returned instead.
 */
#include "app/gtk_services.hpp"

#include <gtk/gtk.h>

#include <fstream>
#include <future>

#include "app/gobject_ref.hpp"
#include "app/host.hpp"
#include "app/main_thread.hpp"
#include "app/toolkit_language.hpp"
#include "core/fsutil/fsutil.hpp"
#include "i18n/i18n.hpp"

namespace zelv::app {

namespace {

GtkWindow* main_gtk_window() {
  // The one toplevel the program makes is the main window.
  GList* list = gtk_window_list_toplevels();
  // Null when no such window exists, and the dialogs then open without a parent.
  GtkWindow* found = nullptr;
  // The list holds no references of its own to the windows, so only the list itself is freed.
  for (GList* l = list; l; l = l->next)
    if (gtk_window_get_window_type(GTK_WINDOW(l->data)) == GTK_WINDOW_TOPLEVEL && !GTK_IS_DIALOG(l->data) &&
        !GTK_IS_FILE_CHOOSER(l->data)) {
      found = GTK_WINDOW(l->data);
      break;
    }
  g_list_free(list);
  return found;
}

struct ChooserRequest {
  GtkFileChooserAction action;
  std::string title, filter_name;
  std::vector<std::string> extensions;
  bool multiple = false;
  std::filesystem::path folder;
  std::string file_name;
};

// Shows a file chooser on the main loop and waits for the user's answer on the calling thread.
std::vector<std::filesystem::path> run_chooser(const ChooserRequest& req) {
  // Shared between the posted closure and the response handler, since the closure returns before
  // the user answers.
  auto promise = std::make_shared<std::promise<std::vector<std::filesystem::path>>>();
  auto future = promise->get_future();
  post_to_main([req, promise] {
    // The language may have changed since the last dialog.
    follow_program_language();
    const bool save = req.action == GTK_FILE_CHOOSER_ACTION_SAVE;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        req.title.c_str(), main_gtk_window(), req.action, i18n::tr("Отмена").c_str(), GTK_RESPONSE_CANCEL,
        save ? i18n::tr("Сохранить").c_str() : i18n::tr("Открыть").c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    // Local files only, so chosen entries are expected to have a filesystem path; any without one
    // is skipped in the handler.
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_select_multiple(chooser, req.multiple);
    // Asks before replacing an existing file, so a save answer may name a file the user agreed to
    // overwrite.
    if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!req.extensions.empty()) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, req.filter_name.c_str());
      for (const auto& ext : req.extensions) {
        // Patterns match case-sensitively, so each extension is given letter by letter in both cases.
        std::string pattern = "*.";
        for (char c : ext) {
          const char lo = static_cast<char>(g_ascii_tolower(c)), up = static_cast<char>(g_ascii_toupper(c));
          // Digits and dots have no case and stay as they are: "mp4" becomes "*.[mM][pP]4".
          if (lo == up)
            pattern += c;
          else
            pattern += std::string("[") + lo + up + "]";
        }
        gtk_file_filter_add_pattern(filter, pattern.c_str());
      }
      gtk_file_chooser_add_filter(chooser, filter);
    }
    if (!req.folder.empty()) gtk_file_chooser_set_current_folder(chooser, req.folder.c_str());
    if (save && !req.file_name.empty()) gtk_file_chooser_set_current_name(chooser, req.file_name.c_str());
    // A heap copy of the shared pointer is the signal's user data; the response handler frees it
    // after setting the value.
    auto* slot = new std::shared_ptr<std::promise<std::vector<std::filesystem::path>>>(promise);
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer p) {
                       auto* pr = static_cast<std::shared_ptr<std::promise<std::vector<std::filesystem::path>>>*>(p);
                       std::vector<std::filesystem::path> out;
                       // Cancel or closing the window gives a response other than accept, and so
                       // an empty list.
                       if (response == GTK_RESPONSE_ACCEPT) {
                         g_autoslist(GFile) files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(d));
                         for (GSList* f = files; f; f = f->next) {
                           g_autofree char* path = g_file_get_path(G_FILE(f->data));
                           if (path) out.emplace_back(path);
                         }
                       }
                       (*pr)->set_value(std::move(out));
                       delete pr;
                       // The dialog is destroyed inside its own response handler, after the files
                       // have been read from it.
                       gtk_widget_destroy(GTK_WIDGET(d));
                     }),
                     slot);
    gtk_widget_show(dialog);
  });
  // Blocks until the response handler sets the value.
  return future.get();
}

// The paths written in the answers file, one a line; none when it is missing.
std::vector<std::filesystem::path> written_answers(const std::filesystem::path& file) {
  std::vector<std::filesystem::path> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.emplace_back(line);
  return out;
}

class GtkServices final : public controller::ShellServices {
 public:
  GtkServices(App& app, std::optional<std::filesystem::path> answers) : app_(app), answers_(std::move(answers)) {}

  std::vector<std::filesystem::path> pick_files(std::string_view title, std::string_view filter_name,
                                                std::span<const std::string> extensions, bool multiple) override {
    return chooser({GTK_FILE_CHOOSER_ACTION_OPEN,
                    std::string(title),
                    std::string(filter_name),
                    {extensions.begin(), extensions.end()},
                    multiple,
                    {},
                    {}});
  }
  std::optional<std::filesystem::path> save_file(std::string_view title, std::string_view filter_name,
                                                 std::span<const std::string> extensions,
                                                 const std::filesystem::path& start_folder,
                                                 std::string_view file_name) override {
    auto out = chooser({GTK_FILE_CHOOSER_ACTION_SAVE,
                        std::string(title),
                        std::string(filter_name),
                        {extensions.begin(), extensions.end()},
                        false,
                        start_folder,
                        std::string(file_name)});
    // The save chooser never selects several, so its first path is the whole answer; none means
    // cancelled.
    if (out.empty()) return std::nullopt;
    return out.front();
  }
  std::optional<std::filesystem::path> pick_folder(std::string_view title) override {
    auto out = chooser({GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, std::string(title), {}, {}, false, {}, {}});
    if (out.empty()) return std::nullopt;
    return out.front();
  }
  void copy_text(std::string_view text) override {
    std::string t(text);
    // The text is copied into the closure because the view may not outlive this call.
    post_to_main([t] {
      GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
      gtk_clipboard_set_text(clipboard, t.data(), static_cast<gint>(t.size()));
      // Hands the text to the clipboard manager so it stays on the clipboard after the program
      // exits.
      gtk_clipboard_store(clipboard);
    });
  }
  void reveal_file(const std::filesystem::path& file) override {
    // The file manager's own interface selects the file; without one, its folder opens.
    const auto gfile = adopt(g_file_new_for_path(file.c_str()));
    g_autofree char* uri = g_file_get_uri(gfile.get());
    bool shown = false;
    // A synchronous D-Bus call on the caller's thread with a 2000 ms timeout; a missing bus, a
    // missing service, an error or a timeout all leave no reply.
    if (const auto bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr))) {
      GVariantBuilder uris;
      g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
      g_variant_builder_add(&uris, "s", uri);
      const auto r = adopt(g_dbus_connection_call_sync(
          bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
          "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr));
      shown = static_cast<bool>(r);
    }
    // Falls back to opening the parent folder, which cannot select the file.
    if (!shown) open_path(file.parent_path());
  }
  void open_path(const std::filesystem::path& folder) override { (void)open_with_system(fsutil::path_string(folder)); }
  bool confirm(std::string_view title, std::string_view message, std::string_view confirm_label,
               std::string_view cancel_label) override {
    auto promise = std::make_shared<std::promise<bool>>();
    auto future = promise->get_future();
    post_to_main([promise, title = std::string(title), message = std::string(message), ok = std::string(confirm_label),
                  cancel = std::string(cancel_label)] {
      GtkWidget* dialog = gtk_message_dialog_new(main_gtk_window(), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                                 GTK_BUTTONS_NONE, "%s", title.c_str());
      gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
      gtk_dialog_add_buttons(GTK_DIALOG(dialog), cancel.c_str(), GTK_RESPONSE_CANCEL, ok.c_str(), GTK_RESPONSE_ACCEPT,
                             nullptr);
      // Cancel is the default, so pressing Enter does not confirm; closing the box also answers
      // false.
      gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
      auto* slot = new std::shared_ptr<std::promise<bool>>(promise);
      g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer p) {
                         auto* pr = static_cast<std::shared_ptr<std::promise<bool>>*>(p);
                         (*pr)->set_value(response == GTK_RESPONSE_ACCEPT);
                         delete pr;
                         gtk_widget_destroy(GTK_WIDGET(d));
                       }),
                       slot);
      gtk_widget_show(dialog);
    });
    return future.get();
  }

 private:
  std::vector<std::filesystem::path> chooser(const ChooserRequest& req) {
    // Without an answers file the real dialog runs; with one, the file is read afresh on every
    // call, and a single-selection chooser keeps only its first line.
    if (!answers_) return run_chooser(req);
    auto out = written_answers(*answers_);
    if (!req.multiple && out.size() > 1) out.resize(1);
    return out;
  }

  App& app_;
  // Set only when dialogs are to be answered from a file, each line of which is one chosen path.
  std::optional<std::filesystem::path> answers_;
};

}  // namespace

std::shared_ptr<controller::ShellServices> make_shell_services(App& app,
                                                               std::optional<std::filesystem::path> dialog_answers) {
  return std::make_shared<GtkServices>(app, std::move(dialog_answers));
}

}  // namespace zelv::app
