zelv_embed(zelv_core changelog ${CMAKE_CURRENT_LIST_DIR}/changelog.json)
