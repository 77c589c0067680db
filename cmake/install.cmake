# SPDX-License-Identifier: MIT
# What `cmake --install` puts where: the layout the Debian package (debian/,
# ./dev.sh package) takes as it is. Each program, the tool and the loopback
# receiver for dry runs (tools/), comes with its manual page and its bash,
# zsh and fish completions; the systemd units of examples/ go with the docs.

include(GNUInstallDirs)

set(TAVRIN_PROGRAMS tavrin tavrin-receiver)
install(TARGETS ${TAVRIN_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(man_pages)
foreach(program ${TAVRIN_PROGRAMS})
  # Debian wants manual pages compressed, reproducibly (-n: no name or time).
  set(page ${CMAKE_CURRENT_BINARY_DIR}/${program}.1.gz)
  add_custom_command(
    OUTPUT ${page}
    COMMAND gzip -9 -n -c ${CMAKE_CURRENT_SOURCE_DIR}/man/${program}.1 > ${page}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/man/${program}.1
    COMMENT "Compressing the manual page ${program}.1"
    VERBATIM)
  list(APPEND man_pages ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES completions/${program}.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${program})
  install(FILES completions/_${program} DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
  install(FILES completions/${program}.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_pages})
install(FILES examples/tavrin-beacon.service examples/tavrin-beacon.timer
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
