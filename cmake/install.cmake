# SPDX-License-Identifier: MIT
# What `cmake --install` puts where: the layout the Debian package (debian/,
# ./dev.sh package) takes as it is. The loopback receiver under tools/ is for
# dry runs and tests and is not installed.

include(GNUInstallDirs)

# tavrin_man_page(NAME.SECTION): the manual page man/NAME.SECTION.in, its
# @PROJECT_VERSION@ replaced by the version of project(), becomes
# man/NAME.SECTION of the build directory (which the tests and the release
# tarballs take) and is installed compressed, as Debian wants it:
# reproducibly (gzip -n: no name or time).
function(tavrin_man_page page)
  set(configured ${PROJECT_BINARY_DIR}/man/${page})
  configure_file(${PROJECT_SOURCE_DIR}/man/${page}.in ${configured} @ONLY)
  add_custom_command(
    OUTPUT ${configured}.gz
    COMMAND gzip -9 -n -c ${configured} > ${configured}.gz
    DEPENDS ${configured}
    COMMENT "Compressing the manual page ${page}"
    VERBATIM)
  add_custom_target(man_page_${page} ALL DEPENDS ${configured}.gz)
  string(REGEX MATCH "[^.]+$" section ${page})
  install(FILES ${configured}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
tavrin_man_page(tavrin.1)

install(TARGETS tavrin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES completions/tavrin.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tavrin)
install(FILES completions/_tavrin DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES completions/tavrin.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
