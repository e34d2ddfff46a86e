# System libraries that the platform layer needs on each target.
if(WIN32)
  target_link_libraries(marnoscope_probe PUBLIC kernel32)
else()
  find_package(Threads REQUIRED)
  # Queued reads go through io_uring (Debian's liburing-dev).
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBURING REQUIRED IMPORTED_TARGET liburing)
  target_link_libraries(marnoscope_probe PUBLIC Threads::Threads PkgConfig::LIBURING)
endif()
