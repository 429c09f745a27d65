#pragma once
// The files scheme: previews of library mods (/library/<id>/<file>) and files dropped onto the
// window (/drop?path=<path>). Read-only; every refusal is the same 404, which never tells whether a
// refused file exists.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zelv::app {

struct FilesAnswer {
  int status = 404;            // 200 or 404
  std::string content_type;    // set for 200
  std::filesystem::path file;  // the file to send whole, for 200
};

// Routes one request of the files scheme. `library_dir` is none while the controller is not stored;
// `was_dropped` tests membership of the dropped set.
FilesAnswer route_files_request(std::string_view uri, const std::optional<std::filesystem::path>& library_dir,
                                const std::function<bool(const std::string&)>& was_dropped);

// The Content-Type of a served file, from its extension.
std::string_view files_mime(const std::filesystem::path& file);

inline constexpr std::string_view kNotFoundBody = "not found";

}  // namespace zelv::app
