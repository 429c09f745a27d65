// Build-time packer of the page's files: walks the page folder, deflates each file when that saves
// at least a tenth, appends the stored bytes to one blob and writes a C++ unit with the table
// (sorted by path) and the blob pulled in by the assembler, so large images cost no compile time.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Entry {
  std::string path;
  std::size_t offset = 0, stored = 0, size = 0;
  bool deflated = false;
};

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string deflate_bytes(const std::string& in) {
  uLongf len = compressBound(in.size());
  std::string out(len, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(in.data()), in.size(),
                Z_BEST_COMPRESSION) != Z_OK)
    return {};
  out.resize(len);
  return out;
}

std::string cpp_string(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: zelv_asset_gen <page folder> <out.cpp> <out.bin>\n";
    return 2;
  }
  const fs::path root = argv[1];
  std::vector<Entry> entries;
  std::string blob;
  std::vector<fs::path> files;
  if (fs::is_directory(root))
    for (const auto& e : fs::recursive_directory_iterator(root))
      // The folder's README is for its developers, not part of the page.
      if (e.is_regular_file() && e.path().filename() != "README.md") files.push_back(e.path());
  std::vector<std::pair<std::string, fs::path>> named;
  for (const auto& f : files) named.emplace_back("/" + fs::relative(f, root).generic_string(), f);
  std::sort(named.begin(), named.end());
  for (const auto& [name, file] : named) {
    const std::string bytes = read_all(file);
    Entry e{name, blob.size(), 0, bytes.size(), false};
    std::string packed = bytes.size() >= 256 ? deflate_bytes(bytes) : std::string();
    if (!packed.empty() && packed.size() * 10 <= bytes.size() * 9) {
      e.deflated = true;
      blob += packed;
    } else {
      blob += bytes;
    }
    e.stored = blob.size() - e.offset;
    entries.push_back(e);
  }
  {
    std::ofstream bin(argv[3], std::ios::binary | std::ios::trunc);
    bin.write(blob.data(), static_cast<std::streamsize>(blob.size()));
    bin.put('\0');
    if (!bin) return 1;
  }
  std::ostringstream cpp;
  cpp << "// Generated from the page folder; do not edit.\n#include \"app/assets.hpp\"\n";
  cpp << "__asm__(\".section .rodata\\n.balign 16\\nzelv_ui_blob_begin:\\n.incbin \\\""
      << fs::absolute(argv[3]).generic_string() << "\\\"\\n.previous\\n\");\n";
  cpp << "extern \"C\" const char zelv_ui_blob_begin[] __asm__(\"zelv_ui_blob_begin\");\n";
  cpp << "namespace zelv::app {\nnamespace {\nconstexpr AssetEntry kEntries[] = {\n";
  for (const auto& e : entries)
    cpp << "  {" << cpp_string(e.path) << ", " << e.offset << "u, " << e.stored << "u, " << e.size << "u, "
        << (e.deflated ? "true" : "false") << "},\n";
  if (entries.empty()) cpp << "  {\"\", 0u, 0u, 0u, false},\n";
  cpp << "};\n}  // namespace\n";
  cpp << "std::span<const AssetEntry> asset_entries() { return {kEntries, " << entries.size() << "u}; }\n";
  cpp << "const char* asset_blob() { return zelv_ui_blob_begin; }\n}  // namespace zelv::app\n";
  std::ofstream out(argv[2], std::ios::trunc);
  out << cpp.str();
  return out ? 0 : 1;
}
