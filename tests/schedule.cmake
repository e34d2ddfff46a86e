# Read by ctest when it starts, after the tests of every program are known
# (tests/CMakeLists.txt): what each test takes while it runs, and which run
# first. With the resource file of the build (test-resources.json, which
# the test presets name) no core is shared by two tests, however many ctest
# is told to run at once; without it ctest ignores the groups.
#
# - Every test takes one of the build machine's cores; the tests below take
#   two, for the second thread or process that they time or wait for.
# - A volume test also takes one of the loop-device volumes that may be
#   made at once.
# - The tests below that take longest (seconds on 15 busy cores, in the
#   preset where they take longest) start first: later runs take their
#   order from the times ctest has recorded.
set(marnoscope_two_core_tests
  # The worker's passes are timed against the caller's, side by side.
  ParallelRuns.EachLinePairsTheTimesOfOnePassOfItsOwnRun
  # Headless Chromium, with its renderer and GPU processes.
  ReportPagesTest.ThePageOpensInChromiumWithBarsInEveryChartAndAsksForNothing
  # The host in one tmux session's terminal, tmux's server besides.
  ProgressTest.ShownOnATerminalClearedAtTheEndAndNeverInTheResults
  ProgressVolume.EveryBenchmarkShowsAndTheFileIsAsWithoutATerminal
  # Memory passes on one core beside a bandwidth load on others.
  CompareSetsTest.MemspeedBesideAMemoryBandwidthLoadComesOutWorseInMemory)
# The sets compared on this machine run in cgroups that outweigh every
# other test on their first core: two of them at once would share it.
set(marnoscope_outweighing_tests
  CompareSetsTest.MemspeedBesideAMemoryBandwidthLoadComesOutWorseInMemory
  CompareSetsTest.SpeedRunsCappedAtHalfAProcessorComeOutWorseInCpu)
set(marnoscope_test_costs
  ProgressTest.ShownOnATerminalClearedAtTheEndAndNeverInTheResults=175
  Soak.OneProcessCallingWinStartOverAndOverHoldsItsCounts=130
  IoSpeedVolume.FiveLinesOnEveryFileSystem=125
  HostTest.TheLastOptionDecidesWhereTheLinesGo=120
  HintsTest.OnTmpfsTheVolumeHintSaysToRunFromADisk=115
  InterruptTest.EachSignalDuringTheFileChurnLeavesNoScratchFile=110
  CompareRunsTest.AWineRunLacksItsVolumeRowsForItsReason=90
  CachegrindTest.FullRunReadsWhatThePassesState=80
  CompareRunsTest.ThreeRunsSideBySideWithTheirRatiosToTheFirst=70
  ReportExeCompareTest.CompareOfDllRunsIsTheLinuxProgramsOutput=60
  ReportExeCompareTest.HtmlAndPlotSendGnuplotTheLinuxProgramsScriptsAndWriteTheSamePage=45
  ConsoleHostTest.SpeedWritesTheKindsOfLinesOfTheRundll32Run=45
  ReportExeTest.EveryFormOfDllRunsIsTheLinuxProgramsOutput=40)

foreach(program IN LISTS marnoscope_test_programs)
  string(REPLACE ":" ";" fields "${program}")
  list(GET fields 0 name)
  list(GET fields 1 label)
  list(GET fields 2 folder)
  foreach(test IN LISTS ${name}_TESTS)
    set(cores 1)
    list(FIND marnoscope_two_core_tests "${test}" index)  # (no IN_LIST in ctest's scripts)
    if(NOT index EQUAL -1)
      set(cores 2)
    endif()
    set(group "cores:${cores}")
    if(label STREQUAL "volume" OR folder STREQUAL "wine_volume")
      string(APPEND group ",loop_volumes:1")
    endif()
    set_tests_properties(${test} PROPERTIES RESOURCE_GROUPS "${group}")
  endforeach()
endforeach()

foreach(program IN LISTS marnoscope_test_programs)
  string(REPLACE ":" ";" fields "${program}")
  list(GET fields 0 name)
  foreach(test IN LISTS ${name}_TESTS)
    list(FIND marnoscope_outweighing_tests "${test}" index)
    if(NOT index EQUAL -1)
      set_tests_properties(${test} PROPERTIES RESOURCE_LOCK outweighing_cgroups)
    endif()
  endforeach()
endforeach()

foreach(entry IN LISTS marnoscope_test_costs)
  string(REPLACE "=" ";" fields "${entry}")
  list(GET fields 0 test)
  list(GET fields 1 cost)
  set_tests_properties(${test} PROPERTIES COST ${cost})
endforeach()
