#pragma once
// Files that a running job is writing or reading in the data folder (a catalog download, a
// background being made), so the disk cleanup leaves them alone.
#include <filesystem>
#include <map>
#include <mutex>
#include <utility>

namespace zelv::controller {

class InUseFiles {
 public:
  // Keeps its path marked until destroyed.
  class Mark {
   public:
    Mark() = default;
    Mark(InUseFiles* owner, std::filesystem::path path) : owner_(owner), path_(std::move(path)) {}
    Mark(Mark&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)), path_(std::move(other.path_)) {}
    Mark& operator=(Mark&& other) noexcept;
    Mark(const Mark&) = delete;
    Mark& operator=(const Mark&) = delete;
    ~Mark() { release(); }
    void release();

   private:
    InUseFiles* owner_ = nullptr;
    std::filesystem::path path_;
  };

  // Marks a file or folder in use (the same path may be marked more than once).
  [[nodiscard]] Mark mark(const std::filesystem::path& path);
  // Whether `path` is marked, lies inside a marked folder, or is a folder holding a marked path.
  bool touches(const std::filesystem::path& path) const;

 private:
  void unmark(const std::filesystem::path& path);
  mutable std::mutex mutex_;
  std::map<std::filesystem::path, int> paths_;  // lexically normal paths, with their mark counts
};

}  // namespace zelv::controller
