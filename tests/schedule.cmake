# Read by ctest when it starts, after the tests of every program are known
# (tests/CMakeLists.txt): what each test takes and holds while it runs, and
# which run first. With the resource file of the build (test-resources.json,
# which the test presets name) no core is shared by two tests, however many
# ctest is told to run at once; without it ctest ignores the groups.
#
# - Every test takes one of the build machine's cores; the tests below take
#   two, for the second thread or process that they time or wait for.
# - A volume test also takes one of the loop-device volumes that may be
#   made at once.
# - Tests that share something of the machine's hold it one at a time.
# - Those that take two cores start first, then the longest, from their
#   times in test-times.txt. A run of tests that hold the same thing goes
#   one after another, so each of them counts as long as the whole run:
#   otherwise its last test would start once everything else has ended.
#   Likewise a test that makes the runs that others read counts as long as
#   itself and the longest of those.
# Which tests take two cores, which hold what one at a time, which run
# alone and which make the runs that others read: test-groups.cmake, which
# the configure step also reads, to refuse a name that no test has.
include(${CMAKE_CURRENT_LIST_DIR}/test-groups.cmake)

# Each maker's suite, as marnoscope_suite_of_<maker>; the fixture is
# <suite>_runs, and marnoscope_runs_of_<suite> names it.
foreach(entry IN LISTS marnoscope_shared_run_makers)
  string(REPLACE "=" ";" fields "${entry}")
  list(GET fields 0 maker)
  list(GET fields 1 suite)
  set(marnoscope_suite_of_${maker} ${suite})
  set(marnoscope_runs_of_${suite} ${suite}_runs)
endforeach()

# What test ${test}, of a program with ${label} and ${folder}, holds one
# test at a time, in ${lock} ("" when nothing).
macro(marnoscope_test_lock)
  set(lock "")
  list(FIND marnoscope_outweighing_tests "${test}" index)  # (no IN_LIST in ctest's scripts)
  if(NOT index EQUAL -1)
    set(lock outweighing_cgroups)
  elseif(folder STREQUAL "wine_volume")
    # Drive X: of the shared Wine prefix.
    set(lock wine_drive_x)
  elseif(folder STREQUAL "planted_links")
    # The tests switch the kernel's link protection off while they run.
    set(lock kernel_link_protection)
  elseif(label STREQUAL "package" AND NOT test MATCHES "^PackageLint\\.")
    # Installing into and purging from this machine; lintian only reads
    # the .deb.
    set(lock system_packages)
  endif()
endmacro()

# Each test's time in this preset, as marnoscope_time_<test>: the columns
# after the name are default, asan and tsan.
set(marnoscope_presets_timed default asan tsan)
list(FIND marnoscope_presets_timed "${marnoscope_test_preset}" column)
math(EXPR column "${column} + 1")
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/test-times.txt time_lines REGEX "^[A-Za-z]")
foreach(line IN LISTS time_lines)
  string(REGEX MATCHALL "[^ ]+" fields "${line}")
  list(GET fields 0 test)
  list(GET fields ${column} seconds)
  if(NOT seconds STREQUAL "-")
    set(marnoscope_time_${test} ${seconds})
  endif()
endforeach()

# Every test with its program's label and folder, as test|label|folder.
set(marnoscope_tests "")
foreach(program IN LISTS marnoscope_test_programs)
  string(REPLACE ":" ";" fields "${program}")
  list(GET fields 0 name)
  list(GET fields 1 label)
  list(GET fields 2 folder)
  foreach(test IN LISTS ${name}_TESTS)
    list(APPEND marnoscope_tests "${test}|${label}|${folder}")
  endforeach()
endforeach()
macro(marnoscope_split_entry)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 test)
  list(GET fields 1 label)
  list(GET fields 2 folder)
endmacro()

# First pass: each lock's run of tests and how long it takes, and the
# longest test of each suite that waits for its runs.
foreach(entry IN LISTS marnoscope_tests)
  marnoscope_split_entry()
  string(REGEX REPLACE "\\..*" "" suite "${test}")
  if(DEFINED marnoscope_runs_of_${suite} AND DEFINED marnoscope_time_${test})
    if(NOT DEFINED marnoscope_longest_of_${suite} OR
       marnoscope_time_${test} GREATER marnoscope_longest_of_${suite})
      set(marnoscope_longest_of_${suite} ${marnoscope_time_${test}})
    endif()
  endif()
  marnoscope_test_lock()
  if(lock AND DEFINED marnoscope_time_${test})
    list(FIND marnoscope_serial_tests "${test}" index)
    if(index EQUAL -1)
      if(NOT DEFINED marnoscope_lock_time_${lock})
        set(marnoscope_lock_time_${lock} 0)
      endif()
      math(EXPR marnoscope_lock_time_${lock} "${marnoscope_lock_time_${lock}} + ${marnoscope_time_${test}}")
    endif()
  endif()
endforeach()

foreach(entry IN LISTS marnoscope_tests)
  marnoscope_split_entry()
  set(cores 1)
  list(FIND marnoscope_two_core_tests "${test}" index)
  if(NOT index EQUAL -1)
    set(cores 2)
  endif()
  set(group "cores:${cores}")
  if(label STREQUAL "volume" OR folder STREQUAL "wine_volume")
    string(APPEND group ",loop_volumes:1")
  endif()
  set_tests_properties(${test} PROPERTIES RESOURCE_GROUPS "${group}")

  marnoscope_test_lock()
  set(cost 0)
  if(DEFINED marnoscope_time_${test})
    set(cost ${marnoscope_time_${test}})
  endif()
  if(lock)
    set_tests_properties(${test} PROPERTIES RESOURCE_LOCK ${lock})
    if(DEFINED marnoscope_lock_time_${lock})
      set(cost ${marnoscope_lock_time_${lock}})
    endif()
  endif()
  # A test of two processors starts before all others: on a machine of
  # two it can start only when no other test runs, which later in the run
  # happens only at its end, where it would run alone.
  if(cores EQUAL 2)
    math(EXPR cost "${cost} + 100000")
  endif()
  list(FIND marnoscope_serial_tests "${test}" index)
  if(NOT index EQUAL -1)
    set_tests_properties(${test} PROPERTIES RUN_SERIAL ON)
    set(cost 0)
  endif()
  # A maker: as long as the runs and then the longest test that reads them.
  set(readers "${marnoscope_suite_of_${test}}")
  if(readers AND DEFINED marnoscope_longest_of_${readers})
    math(EXPR cost "${cost} + ${marnoscope_longest_of_${readers}}")
  endif()
  set_tests_properties(${test} PROPERTIES COST ${cost})

  string(REGEX REPLACE "\\..*" "" suite "${test}")
  if(readers)
    set_tests_properties(${test} PROPERTIES FIXTURES_SETUP ${marnoscope_runs_of_${readers}})
  elseif(DEFINED marnoscope_runs_of_${suite})
    set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED ${marnoscope_runs_of_${suite}})
  endif()
  if(label STREQUAL "package")
    # They read the .deb that the package_deb fixture made for this run.
    # (ctest adds these to what the test has already.)
    set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED package_deb ENVIRONMENT MARNOSCOPE_PACKAGE_MADE=1)
  endif()
endforeach()
