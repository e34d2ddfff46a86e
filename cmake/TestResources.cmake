# What the tests of this build may use at once, for ctest's resource
# allocation: each test preset names this file as its resource file.
# - cores: the processors this configure step may run on (taskset and the
#   like included), at least two, the most that one test asks for. A test
#   that runs the benchmarks or other programs takes one or more
#   (tests/schedule.cmake), so that two cores are never shared by eight
#   such tests, whatever ctest's -j.
# - loop_volumes: loop-device volumes made at once, each by one test. The
#   volumes are the tests' own (image, device and mount point), so a few of
#   them run side by side.
execute_process(COMMAND nproc OUTPUT_VARIABLE MARNOSCOPE_TEST_CORES
  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE nproc_status ERROR_QUIET)
if(NOT nproc_status EQUAL 0 OR NOT MARNOSCOPE_TEST_CORES MATCHES "^[0-9]+$")
  include(ProcessorCount)
  ProcessorCount(MARNOSCOPE_TEST_CORES)
endif()
if(MARNOSCOPE_TEST_CORES LESS 2)
  set(MARNOSCOPE_TEST_CORES 2)
endif()
set(MARNOSCOPE_TEST_VOLUMES 4 CACHE STRING "Loop-device volumes that the tests make at once")
file(WRITE ${PROJECT_BINARY_DIR}/test-resources.json "{
  \"version\": { \"major\": 1, \"minor\": 0 },
  \"local\": [
    {
      \"cores\": [ { \"id\": \"0\", \"slots\": ${MARNOSCOPE_TEST_CORES} } ],
      \"loop_volumes\": [ { \"id\": \"0\", \"slots\": ${MARNOSCOPE_TEST_VOLUMES} } ]
    }
  ]
}
")
