target_sources(talver_files PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/native_path.h ${CMAKE_CURRENT_LIST_DIR}/native_path.cpp
    ${CMAKE_CURRENT_LIST_DIR}/path_keys.h ${CMAKE_CURRENT_LIST_DIR}/path_keys.cpp
    ${CMAKE_CURRENT_LIST_DIR}/batch_recode.h ${CMAKE_CURRENT_LIST_DIR}/batch_recode.cpp
)
