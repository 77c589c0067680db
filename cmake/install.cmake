# SPDX-License-Identifier: MIT
# What `cmake --install` puts where: the layout the Debian package (debian/,
# ./dev.sh package) takes as it is. Each program, the tool and the loopback
# receiver for dry runs (receiver/), comes with its manual page and its bash,
# zsh and fish completions; the systemd units of examples/ go with the docs.
# The component tarball, which a plain install leaves out, is the directory
# tavrin-VERSION/ of the static tarballs (packaging/release.sh):
#   cmake --install BUILD --component tarball --strip --prefix DIR/tavrin-VERSION

include(GNUInstallDirs)

include(${CMAKE_CURRENT_LIST_DIR}/man_date.cmake)

# tavrin_man_page(NAME.SECTION): the manual page man/NAME.SECTION.in, its
# @PROJECT_VERSION@ replaced by the version of project() and its
# @TAVRIN_MAN_DATE@ by the month of the release (man_date.cmake), becomes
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
  install(FILES ${configured} DESTINATION . COMPONENT tarball EXCLUDE_FROM_ALL)
endfunction()

# Each program with its manual page and completions.
set(TAVRIN_PROGRAMS tavrin tavrin-receiver tavrin-confirm)
install(TARGETS ${TAVRIN_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(program ${TAVRIN_PROGRAMS})
  tavrin_man_page(${program}.1)
  install(FILES completions/${program}.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${program})
  install(FILES completions/_${program} DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
  install(FILES completions/${program}.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
endforeach()
set(examples examples/tavrin-beacon.service examples/tavrin-beacon.timer)
install(FILES ${examples} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The tarball: the programs, manual pages (uncompressed) and completions at
# the top and in completions/, the examples, the APRS cookbook, LICENSE and
# README.md.
install(TARGETS ${TAVRIN_PROGRAMS} RUNTIME DESTINATION . COMPONENT tarball EXCLUDE_FROM_ALL)
foreach(program ${TAVRIN_PROGRAMS})
  install(FILES completions/${program}.bash completions/_${program} completions/${program}.fish
    DESTINATION completions COMPONENT tarball EXCLUDE_FROM_ALL)
endforeach()
# The package makes the shared lock file and its group through
# debian/tavrin.tmpfiles and debian/tavrin.sysusers; the tarball carries the
# same lines for the tmpfiles.d and sysusers.d of a system.
install(FILES ${examples} examples/tavrin.tmpfiles examples/tavrin.sysusers DESTINATION examples COMPONENT tarball EXCLUDE_FROM_ALL)
install(FILES doc/aprs.md DESTINATION doc COMPONENT tarball EXCLUDE_FROM_ALL)
install(FILES LICENSE README.md DESTINATION . COMPONENT tarball EXCLUDE_FROM_ALL)
