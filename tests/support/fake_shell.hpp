/*
 * Stands in for the window's shell services. Each call appends its arguments to a public record
 * vector under a private mutex, so the controller may call from its own thread. Each dialog then
 * hands back the preset answer and resets it, so a second call without a new preset sees a
 * cancelled or declined dialog.
 */
#pragma once
// A window shell for request methods that need one: dialogs answer what the test set beforehand
// (nothing: cancelled), and what the methods asked for is recorded.
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "controller/runtime/shell_services.hpp"

namespace zelv::test {

class FakeShell : public controller::ShellServices {
 public:
  struct FileDialog {
    std::string title, filter;
    std::vector<std::string> extensions;
    bool multiple = false;
  };

  struct SaveDialog {
    std::string title, filter;
    std::vector<std::string> extensions;
    std::filesystem::path folder;
    std::string file_name;
  };

  struct MessageBox {
    std::string title, message, confirm_label, cancel_label;
  };

  // What the next dialogs answer; each answer is used once.
  std::vector<std::filesystem::path> files;
  // Answer for the next pick_folder; nullopt makes that dialog read as cancelled.
  std::optional<std::filesystem::path> folder;
  std::optional<std::filesystem::path> saved;
  // Answer for the next confirm. It resets to false after one call, so a test expecting two
  // confirmations sets it before each.
  bool confirmed = false;

  // Records of each call, in call order; a dialog is recorded even when its answer was a cancel.
  std::vector<FileDialog> file_dialogs;
  std::vector<std::string> folder_dialogs;
  std::vector<SaveDialog> save_dialogs;
  std::vector<std::string> clipboard;
  std::vector<std::filesystem::path> revealed;
  std::vector<std::filesystem::path> opened;
  std::vector<MessageBox> message_boxes;

  std::vector<std::filesystem::path> pick_files(std::string_view title, std::string_view filter_name,
                                                std::span<const std::string> extensions, bool multiple) override {
    std::lock_guard lock(mutex_);
    file_dialogs.push_back(
        {std::string(title), std::string(filter_name), {extensions.begin(), extensions.end()}, multiple});
    // Hands out the preset list and leaves an empty one: files {a, b} gives {a, b} now and {} on
    // the next call.
    return std::exchange(files, {});
  }
  std::optional<std::filesystem::path> save_file(std::string_view title, std::string_view filter_name,
                                                 std::span<const std::string> extensions,
                                                 const std::filesystem::path& start_folder,
                                                 std::string_view file_name) override {
    std::lock_guard lock(mutex_);
    save_dialogs.push_back({std::string(title),
                            std::string(filter_name),
                            {extensions.begin(), extensions.end()},
                            start_folder,
                            std::string(file_name)});
    return std::exchange(saved, std::nullopt);
  }
  std::optional<std::filesystem::path> pick_folder(std::string_view title) override {
    std::lock_guard lock(mutex_);
    folder_dialogs.emplace_back(title);
    return std::exchange(folder, std::nullopt);
  }
  void copy_text(std::string_view text) override {
    std::lock_guard lock(mutex_);
    clipboard.emplace_back(text);
  }
  void reveal_file(const std::filesystem::path& file) override {
    std::lock_guard lock(mutex_);
    revealed.push_back(file);
  }
  void open_path(const std::filesystem::path& folder) override {
    std::lock_guard lock(mutex_);
    opened.push_back(folder);
  }
  bool confirm(std::string_view title, std::string_view message, std::string_view confirm_label,
               std::string_view cancel_label) override {
    std::lock_guard lock(mutex_);
    message_boxes.push_back(
        {std::string(title), std::string(message), std::string(confirm_label), std::string(cancel_label)});
    // Returns the preset answer and resets it, so an unset answer means the user declined.
    return std::exchange(confirmed, false);
  }

 private:
  // Taken by every override; no other member takes it.
  std::mutex mutex_;
};

}  // namespace zelv::test
