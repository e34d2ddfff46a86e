# The tests that schedule.cmake treats apart, by name. Read by ctest when
# it starts (schedule.cmake) and by the configure step (tests/CMakeLists.txt),
# which fails when a name here or in test-times.txt matches no test: a
# renamed test would otherwise lose its cores, its lock or its place.
set(marnoscope_two_core_tests
  # The worker's passes are timed against the caller's, side by side.
  ParallelRuns.EachLinePairsTheTimesOfOnePassOfItsOwnRun
  # Headless Chromium, with its renderer and GPU processes.
  ReportPagesTest.ThePageOpensInChromiumWithBarsInEveryChartAndAsksForNothing
  FleetTest.ThePageOpensInChromiumAsksForNothingAndTheSlowerMachineIsRedAndNamedInItsChart
  HistoryTest.ARollOutIsOneEventWithItsFieldAndTheFormsHoldIt
  # The host in one tmux session's terminal, tmux's server besides.
  ProgressTest.ShownOnATerminalClearedAtTheEndAndNeverInTheResults
  ProgressVolume.EveryBenchmarkShowsAndTheFileIsAsWithoutATerminal
  # Memory passes on one core beside a bandwidth load on others.
  CompareSetsTest.MemspeedBesideAMemoryBandwidthLoadComesOutWorseInMemory
  CompareSetsTest.AFleetOfTwentyFourFlagsTheTwoMadeBesideABandwidthLoadAndNoOther)
# The sets compared on this machine run in cgroups that outweigh every
# other test on their first core: two of them at once would share it.
set(marnoscope_outweighing_tests
  CompareSetsTest.MemspeedBesideAMemoryBandwidthLoadComesOutWorseInMemory
  CompareSetsTest.AFleetOfTwentyFourFlagsTheTwoMadeBesideABandwidthLoadAndNoOther
  CompareSetsTest.SpeedRunsCappedAtHalfAProcessorComeOutWorseInCpu
  HistoryVolume.AFileSystemChangeAndACpuCapArePlacedWithWhatChangedInTheRecord)
# The memory's bandwidth is the whole machine's: with other tests beside it,
# the load it adds is lost among theirs. It runs once every other test has
# ended.
set(marnoscope_serial_tests
  CompareSetsTest.MemspeedBesideAMemoryBandwidthLoadComesOutWorseInMemory
  CompareSetsTest.AFleetOfTwentyFourFlagsTheTwoMadeBesideABandwidthLoadAndNoOther
  # Its 24 real speed runs are one history: the tests beside it moved its
  # CPU and IO figures within a set (two runs of six).
  HistoryVolume.AFileSystemChangeAndACpuCapArePlacedWithWhatChangedInTheRecord)

# The tests that make the runs which the tests of a suite share (SharedRuns
# in support/test_support.h), as fixtures of that suite: the suite's tests
# start once the runs are made, rather than wait for them on a core.
set(marnoscope_shared_run_makers
  ReportPagesRuns.SpeedMemspeedAndCpuidRunsAreMade=ReportPagesTest
  CompareRunsRuns.ThreeSpeedRunsOnOneVolumeAreMade=CompareRunsTest)
