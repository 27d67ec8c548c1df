# Where things are installed. One prefix decides everything: every destination
# below is relative to CMAKE_INSTALL_PREFIX, and every path compiled into the
# programs is derived from the same prefix at configure time. Configure with
# the prefix the programs will run from (-DCMAKE_INSTALL_PREFIX=/usr for a
# package); stage elsewhere with DESTDIR.
include(GNUInstallDirs)

# These used to be settings of their own; a stale cached value would outlive a
# change of prefix, so they are derived on every configure.
foreach(stale VOLTARO_INSTALLED_EXECUTABLE VOLTARO_POWER_TOOL_DIR VOLTARO_POWER_TOOL VOLTARO_SYSTEMD_UNIT_DIR)
  unset(${stale} CACHE)
endforeach()

# Destinations, relative to the prefix.
set(VOLTARO_POWER_TOOL_DIR "${CMAKE_INSTALL_LIBEXECDIR}/voltaro")
# systemd reads <prefix>/lib/systemd/system for /usr and /usr/local alike.
set(VOLTARO_SYSTEMD_UNIT_DIR "lib/systemd/system")
set(VOLTARO_APPLICATIONS_DIR "${CMAKE_INSTALL_DATADIR}/applications")
set(VOLTARO_ICON_DIR "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")

# The units' ExecStart and the entries' Exec take the paths as they stand.
foreach(path IN ITEMS "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LIBEXECDIR}")
  if(NOT path MATCHES "^/[A-Za-z0-9/._+-]*$")
    message(FATAL_ERROR "Install folder \"${path}\": choose an absolute path of letters, digits and / . _ + -")
  endif()
endforeach()

# Paths compiled into the programs and written into the units and entries.
set(VOLTARO_INSTALLED_EXECUTABLE "${CMAKE_INSTALL_FULL_BINDIR}/VoltaroMac")
set(VOLTARO_INSTALLED_WIDGET "${CMAKE_INSTALL_FULL_BINDIR}/VoltaroMacWidget")
set(VOLTARO_POWER_TOOL "${CMAKE_INSTALL_FULL_LIBEXECDIR}/voltaro/voltaro-powertool")

# The helper's units and the application's identifiers in file names.
set(VOLTARO_HELPER_UNIT "${VOLTARO_BUNDLE_IDENTIFIER}.lowpower")
set(VOLTARO_WIDGET_IDENTIFIER "${VOLTARO_BUNDLE_IDENTIFIER}.widget")

# Installing under another prefix than the configured one gives programs that
# look for their helper, tool and units where they are not: say so first.
install(CODE "
  if(NOT CMAKE_INSTALL_PREFIX STREQUAL \"${CMAKE_INSTALL_PREFIX}\")
    message(WARNING \"Installing under \${CMAKE_INSTALL_PREFIX}, but the programs were built to run from \"
      \"${CMAKE_INSTALL_PREFIX}. Configure with -DCMAKE_INSTALL_PREFIX=\${CMAKE_INSTALL_PREFIX} to run them \"
      \"from there, or keep the prefix and stage with DESTDIR.\")
  endif()")
