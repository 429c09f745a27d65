# zelv_embed(<target> <symbol> <file>)
# Compiles <file> into <target> as the byte range zelv_asset_<symbol>_begin/_end, with
# `std::string_view zelv::assets::<symbol>()` declared by the caller. The bytes come from
# the assembler's .incbin, so nothing is read from disk at run time and the build stays fast
# for large files.
function(zelv_embed target symbol file)
  get_filename_component(abs "${file}" ABSOLUTE)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.cpp")
  file(WRITE "${out}.in"
"// Generated: embeds ${abs}
#include <string_view>
__asm__(\".section .rodata\\n\"
        \".global zelv_asset_${symbol}_begin\\n\"
        \".balign 16\\n\"
        \"zelv_asset_${symbol}_begin:\\n\"
        \".incbin \\\"${abs}\\\"\\n\"
        \".global zelv_asset_${symbol}_end\\n\"
        \"zelv_asset_${symbol}_end:\\n\"
        \".byte 0\\n\"
        \".previous\\n\");
extern \"C\" const char zelv_asset_${symbol}_begin[];
extern \"C\" const char zelv_asset_${symbol}_end[];
namespace zelv::assets {
std::string_view ${symbol}() {
  return {zelv_asset_${symbol}_begin,
          static_cast<std::size_t>(zelv_asset_${symbol}_end - zelv_asset_${symbol}_begin)};
}
}  // namespace zelv::assets
")
  configure_file("${out}.in" "${out}" COPYONLY)
  target_sources(${target} PRIVATE "${out}")
  # Rebuild the generated unit whenever the embedded file changes.
  set_source_files_properties("${out}" PROPERTIES OBJECT_DEPENDS "${abs}")
endfunction()
