# SPDX-License-Identifier: MIT
# What `cmake --install` puts where: the layout the Debian package (debian/,
# ./dev.sh package) takes as it is. The loopback receiver under tools/ is for
# dry runs and tests and is not installed.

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
