target_sources(talver_files PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/file_system.h ${CMAKE_CURRENT_LIST_DIR}/file_system.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wildcard.h ${CMAKE_CURRENT_LIST_DIR}/wildcard.cpp
    ${CMAKE_CURRENT_LIST_DIR}/folder_search.h ${CMAKE_CURRENT_LIST_DIR}/folder_search.cpp
)
