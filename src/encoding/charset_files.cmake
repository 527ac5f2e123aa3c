target_sources(talver_encoding PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/atomic_replace.h ${CMAKE_CURRENT_LIST_DIR}/atomic_replace.cpp
    ${CMAKE_CURRENT_LIST_DIR}/text_stream.h ${CMAKE_CURRENT_LIST_DIR}/text_stream.cpp
    ${CMAKE_CURRENT_LIST_DIR}/charset_files.h ${CMAKE_CURRENT_LIST_DIR}/charset_files.cpp
)
