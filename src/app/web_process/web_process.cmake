# The web process extension: a module WebKit loads into its web process, from the folder beside the
# executable that the program points WebKit at (web-process/, as installed). It runs inside the
# system's web process, which has no sanitizer runtime, so it drops the sanitizer flags that a
# sanitized build gives every target.
pkg_check_modules(WEBKIT_EXTENSION REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
add_library(zelvora_web_process MODULE ${CMAKE_CURRENT_LIST_DIR}/memory_extension.cpp)
target_include_directories(zelvora_web_process PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(zelvora_web_process PRIVATE PkgConfig::WEBKIT_EXTENSION)
foreach(kind COMPILE_OPTIONS LINK_OPTIONS)
  get_target_property(flags zelvora_web_process ${kind})
  if(flags)
    list(FILTER flags EXCLUDE REGEX "sanitize")
    set_target_properties(zelvora_web_process PROPERTIES ${kind} "${flags}")
  endif()
endforeach()
set_target_properties(zelvora_web_process PROPERTIES
  PREFIX ""
  OUTPUT_NAME zelvora-web-process
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/web-process
  CXX_VISIBILITY_PRESET hidden)
# Built with the program, which finds it beside itself.
add_dependencies(zelvora zelvora_web_process)
