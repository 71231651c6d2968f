# The Debian package of the application (`make deb`, or cpack in the build folder): what the
# install rules put in /usr. Its run-time dependencies are worked out from the program by
# dpkg-shlibdeps (the Qt WebEngine helper process and its resources come with the libraries' own
# dependencies), but for what a library loads by name at run time.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fennick)
set(CPACK_PACKAGE_VENDOR "Fennick developers")
set(CPACK_PACKAGE_CONTACT "${FENNICK_PACKAGE_MAINTAINER}")
# The synopsis; CPack puts it before the long description, which must not repeat it.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Capture text and the clipboard into today's Markdown note")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Fennick is a small capture tool that lives in the tray. One global hotkey
brings up a capture window, a second appends whatever the clipboard holds
(HTML turned into Markdown, or an image saved as PNG) to today's note
without a window. Every capture becomes one Markdown record in a daily
note YYYY-MM-DD.md in the notes folder, an Obsidian vault for example.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded by name at run time: by Qt's X11 plug-in for the desktop's cursor theme, and Qt's
# translations for the Chinese texts of the pages' editing menus.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libxcursor1, qt6-translations-l10n")
# The AI service is reached over HTTPS; the pages' texts are Chinese.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates, fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
include(CPack)
