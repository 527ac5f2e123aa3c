target_sources(talver_files PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/file_system.h ${CMAKE_CURRENT_LIST_DIR}/file_system.cpp
)
