zelv_embed(zelv_core dictionary ${CMAKE_CURRENT_LIST_DIR}/dictionary.json)
