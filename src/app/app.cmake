# The page's files compiled into the program: a generator (built for the build machine) packs every
# file of ui/ into one blob, deflated where that makes it smaller, and writes the sorted table that
# the shell looks paths up in.
add_executable(zelv_asset_gen ${CMAKE_CURRENT_LIST_DIR}/gen/asset_table_gen.cpp)
target_link_libraries(zelv_asset_gen PRIVATE ZLIB::ZLIB)
file(GLOB_RECURSE ZELV_UI_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/ui/*)
set(ZELV_ASSET_CPP ${CMAKE_BINARY_DIR}/gen/ui_assets.cpp)
set(ZELV_ASSET_BIN ${CMAKE_BINARY_DIR}/gen/ui_assets.bin)
add_custom_command(
  OUTPUT ${ZELV_ASSET_CPP} ${ZELV_ASSET_BIN}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/gen
  COMMAND zelv_asset_gen ${PROJECT_SOURCE_DIR}/ui ${ZELV_ASSET_CPP} ${ZELV_ASSET_BIN}
  DEPENDS zelv_asset_gen ${ZELV_UI_FILES}
  COMMENT "Packing the page's files"
  VERBATIM)
target_sources(zelv_shell PRIVATE ${ZELV_ASSET_CPP})
set_source_files_properties(${ZELV_ASSET_CPP} PROPERTIES OBJECT_DEPENDS ${ZELV_ASSET_BIN})
target_compile_definitions(zelv_shell PUBLIC ZELV_UI_SOURCE_DIR="${PROJECT_SOURCE_DIR}/ui")
