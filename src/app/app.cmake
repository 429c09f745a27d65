target_compile_definitions(zelvora PRIVATE ZELV_VERSION="${PROJECT_VERSION}")
