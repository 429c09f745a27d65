// Start-up of the program. The window shell is not built yet: the program resolves its data folder
// and reports it, so the build and the run script have a real entry point.
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "core/fsutil/fsutil.hpp"
#include "platform/known_folders.hpp"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--version") {
      std::puts("Zelvora " ZELV_VERSION);
      return 0;
    }
  }
  std::filesystem::path data = zelv::platform::env("ZELV_DATA_DIR");
  if (data.empty()) data = zelv::platform::default_data_dir();
  std::printf("Zelvora %s\ndata folder: %s\n", ZELV_VERSION, zelv::fsutil::path_string(data).c_str());
  std::puts("The window shell is not part of this build yet.");
  return 0;
}
