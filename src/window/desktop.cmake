# Installs the program as a desktop application: the executable, its menu
# entry and its icon, in the places the freedesktop.org specifications name.
include(GNUInstallDirs)

install(FILES ${PROJECT_SOURCE_DIR}/data/talver.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/talver.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# tools/screenshot.sh: the window with a chosen tab, saved as a PNG.  Not
# installed.
qt_add_executable(talver_screenshot ${PROJECT_SOURCE_DIR}/tools/screenshot.cpp)
target_link_libraries(talver_screenshot PRIVATE talver_window)
