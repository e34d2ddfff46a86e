# System libraries that the platform layer needs on each target.
if(WIN32)
  target_link_libraries(marnoscope_probe PUBLIC kernel32)
else()
  find_package(Threads REQUIRED)
  target_link_libraries(marnoscope_probe PUBLIC Threads::Threads)
endif()
