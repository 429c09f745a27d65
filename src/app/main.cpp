// The process entry: everything happens in the run step.
#include <cstdio>
#include <string_view>

#include "app/config.hpp"
#include "app/run.hpp"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--version") {
      std::printf("Zelvora %s\n", zelv::app::kVersion.data());
      return 0;
    }
  return zelv::app::run(argc, argv);
}
