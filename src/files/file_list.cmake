target_sources(talver_files PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/native_path.h ${CMAKE_CURRENT_LIST_DIR}/native_path.cpp
)
