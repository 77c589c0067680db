# What `cmake --install` puts where, and the Debian package made from it by
# CPack (`cpack -G DEB` in the build directory, or ./dev.sh package).
# The loopback receiver under tools/ is for dry runs and tests and is not
# installed.

include(GNUInstallDirs)

# Debian wants manual pages compressed, reproducibly (-n: no name or time).
set(TAVRIN_MAN_PAGE ${CMAKE_CURRENT_BINARY_DIR}/tavrin.1.gz)
add_custom_command(
  OUTPUT ${TAVRIN_MAN_PAGE}
  COMMAND gzip -9 -n -c ${CMAKE_CURRENT_SOURCE_DIR}/man/tavrin.1 > ${TAVRIN_MAN_PAGE}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/man/tavrin.1
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(man_page ALL DEPENDS ${TAVRIN_MAN_PAGE})

install(TARGETS tavrin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${TAVRIN_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES completions/tavrin.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tavrin)
install(FILES completions/_tavrin DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES completions/tavrin.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrin)
set(CPACK_PACKAGE_VENDOR "tavrin maintainers")
set(CPACK_PACKAGE_CONTACT "tavrin maintainers <maintainers@users.noreply.c-seed-da4875b0.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "send one AX.25 unproto frame through an AGWPE packet engine")
set(CPACK_PACKAGE_DESCRIPTION
  "tavrin hands one AX.25 unproto (UI) frame to a packet engine, a software TNC
such as Direwolf, over its AGWPE TCP/IP socket interface: source and
destination callsigns, an optional digipeater path, the radio port and a
message given with -m or read from standard input.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
