# Where everything goes on install, the man pages and the packages:
# a .deb on Linux, a ZIP of the DLL and its documents for Windows.

# Debian's documents live under the package's own name.
set(CMAKE_INSTALL_DOCDIR "share/doc/marnoscope" CACHE PATH "Documentation directory")
include(GNUInstallDirs)
set(MARNOSCOPE_MAINTAINER "Marnoscope developers <marnoscope@example.org>" CACHE STRING
    "Maintainer of the packages")

# Man pages: scdoc sources built to roff; gzip'd for installing, and
# rendered to plain text for the Windows ZIP.
find_program(SCDOC scdoc REQUIRED)
find_program(GZIP gzip REQUIRED)
set(man_pages marnoscope marnoscope-report)
set(man_outputs "")
set(run_filter ${CMAKE_COMMAND} -P ${PROJECT_SOURCE_DIR}/cmake/RunFilter.cmake)
if(WIN32)
  find_program(GROFF groff REQUIRED)
endif()
foreach(page ${man_pages})
  set(source ${PROJECT_SOURCE_DIR}/docs/man/${page}.1.scd)
  set(roff ${PROJECT_BINARY_DIR}/man/${page}.1)
  add_custom_command(OUTPUT ${roff}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -DINPUT=${source} -DOUTPUT=${roff}
            -P ${PROJECT_SOURCE_DIR}/cmake/RunFilter.cmake -- ${SCDOC}
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/RunFilter.cmake
    COMMENT "scdoc ${page}.1" VERBATIM)
  if(WIN32)
    # Plain text: no escape sequences, no overstriking.
    set(text ${PROJECT_BINARY_DIR}/man/${page}.1.txt)
    add_custom_command(OUTPUT ${text}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${roff} -DOUTPUT=${text}
              -P ${PROJECT_SOURCE_DIR}/cmake/RunFilter.cmake -- ${GROFF} -t -man -Tutf8 -P-cbou
      DEPENDS ${roff} COMMENT "groff ${page}.1.txt" VERBATIM)
    list(APPEND man_outputs ${text})
  else()
    set(packed ${roff}.gz)
    add_custom_command(OUTPUT ${packed}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${roff} -DOUTPUT=${packed}
              -P ${PROJECT_SOURCE_DIR}/cmake/RunFilter.cmake -- ${GZIP} -9nc
      DEPENDS ${roff} COMMENT "gzip ${page}.1" VERBATIM)
    list(APPEND man_outputs ${roff} ${packed})
  endif()
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_outputs})

# Documents that other work adds to docs/: installed once they are there.
set(extra_docs "")
file(GLOB pictures CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.png ${PROJECT_SOURCE_DIR}/docs/*.svg)
list(APPEND extra_docs ${pictures})
file(GLOB schemas CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.schema.json)
list(APPEND extra_docs ${schemas})
# The pages the README links to.
file(GLOB pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
list(APPEND extra_docs ${pages})

if(WIN32)
  # The ZIP holds the DLL (not its import library), the console host that
  # runs it and the report program beside it, the README, the licence and
  # the man pages as text, side by side; the README's picture and the schema under docs/,
  # where the README's links find them.
  install(FILES $<TARGET_FILE:marnoscope> DESTINATION .)
  install(PROGRAMS $<TARGET_FILE:marnoscope_console> $<TARGET_FILE:marnoscope_report> DESTINATION .)
  install(FILES README.md LICENSE DESTINATION .)
  install(FILES ${extra_docs} DESTINATION docs)
  foreach(page ${man_pages})
    install(FILES ${PROJECT_BINARY_DIR}/man/${page}.1.txt DESTINATION .)
  endforeach()

  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
else()
  install(TARGETS marnoscope_host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS marnoscope LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  set(commands marnoscope)
  if(TARGET marnoscope_report)
    install(TARGETS marnoscope_report RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    list(APPEND commands marnoscope-report)
  endif()

  install(FILES README.md ${extra_docs} packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # Debian wants a native package's changelog compressed beside the copyright.
  configure_file(packaging/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
    COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_BINARY_DIR}/packaging/changelog
            -DOUTPUT=${PROJECT_BINARY_DIR}/packaging/changelog.gz
            -P ${PROJECT_SOURCE_DIR}/cmake/RunFilter.cmake -- ${GZIP} -9nc
    DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog VERBATIM)
  add_custom_target(changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # The weekly run: examples an administrator copies and enables, and the
  # Prometheus rule that watches its figures.
  install(FILES packaging/systemd/marnoscope-speed.service packaging/systemd/marnoscope-speed.timer
    packaging/prometheus/marnoscope.rules.yml DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

  # A page for each program that is installed.
  foreach(page ${commands})
    install(FILES ${PROJECT_BINARY_DIR}/man/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()

  # bash-completion loads a command's completion from a file of the
  # command's name; one script serves both programs.
  set(completions_dir share/bash-completion/completions)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} --define-variable=prefix=/PREFIX
                            --variable=completionsdir bash-completion
      OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
    if(status EQUAL 0 AND found MATCHES "^/PREFIX/(.+)$")
      set(completions_dir ${CMAKE_MATCH_1})
    endif()
  endif()
  set(MARNOSCOPE_COMPLETIONS_DIR ${completions_dir} CACHE PATH
      "bash-completion's directory, below the install prefix")
  foreach(command ${commands})
    install(FILES packaging/bash-completion/marnoscope DESTINATION ${MARNOSCOPE_COMPLETIONS_DIR}
      RENAME ${command})
  endforeach()

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS gnuplot-nox)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # The loader's cache is brought up to date by libc's ldconfig trigger.
  # CPack would add postinst and postrm scripts that call ldconfig unless
  # scripts of those names are among the extra control files; it passes
  # over a name that is not there, so none is shipped at all.
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/triggers
      ${PROJECT_BINARY_DIR}/packaging/none/postinst ${PROJECT_BINARY_DIR}/packaging/none/postrm)
  set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CPACK_PACKAGE_DESCRIPTION
"Marnoscope measures how fast the processor runs a fixed loop, how quickly
the file system of the current directory creates and deletes small files,
how fast main memory is read and written, and how fast the volume that
holds the current directory delivers data when it is read raw, with the
file cache bypassed. It also reports what the processor says about itself
through the CPUID instruction. Results are fixed-format text lines.")
endif()

set(CPACK_PACKAGE_NAME marnoscope)
set(CPACK_PACKAGE_VENDOR "Marnoscope developers")
set(CPACK_PACKAGE_CONTACT ${MARNOSCOPE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hardware probe and benchmark")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
include(CPack)
