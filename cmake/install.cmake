# Installing as a desktop program: both executables, the desktop entry and its icon; and a .deb of
# the same (cpack in the build folder).
include(GNUInstallDirs)
# Installing and packaging take what is built; they never start a build of everything (the tests
# package while other tests run).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS originality originality-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/originality.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/originality.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME originality)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "author@example.com")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Chinese article originality checker (window and command line)")
set(CPACK_PACKAGE_DESCRIPTION
    "Cuts a Chinese article into segments, searches each on web search engines and counts the\
 highlighted fragments of the results: the share of segments found nowhere is the article's\
 originality. A desktop window and a command-line checker.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The libraries the executables link come from dpkg-shlibdeps (the web engine's library brings its
# helper process, libqt6webenginecore6-bin); a face for Chinese text is named here. Qt's Chinese
# texts and the desktop's opener for query addresses are welcome.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei | fonts-noto-cjk | fonts-droid-fallback")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, xdg-utils")
include(CPack)
