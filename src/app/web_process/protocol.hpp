// What the program and its web process extension (memory_extension.cpp) agree on.
#pragma once

#include <cstddef>

namespace zelv::app::web_process {

// The extension's folder beside the executable (WebKit loads every module in it).
inline constexpr const char* kFolder = "web-process";

// A message to the page: the extension returns freed heap memory now and answers
// (applied, trim threshold, mmap threshold, bytes in use, trims so far) as "(btttu)".
inline constexpr const char* kTrimMessage = "zelv-trim";

// glibc's initial values, held fixed instead of growing with the largest block freed.
inline constexpr std::size_t kTrimThreshold = 128 * 1024;
inline constexpr std::size_t kMmapThreshold = 128 * 1024;
// The timer's period, and how far the heap must shrink from its peak before a trim.
inline constexpr unsigned kTrimTickSeconds = 4;
inline constexpr std::size_t kTrimAfterFreeing = 4 * 1024 * 1024;

}  // namespace zelv::app::web_process
