# Tests that do not apply to every build, left out by name (a GoogleTest
# negative filter on their program) and listed when the build is configured.
#
# Where the host cannot run the generated x86 code (REVCHECK_RUNS_GENERATED_CODE
# off, and the portable engine runs every step): the tests of what only the
# generated code has, its runner, its images and their page protections.
# Under qemu's user mode: what the emulator shows differently from a kernel.
# Each entry is "program|GoogleTest patterns|why".
set(REVCHECK_LEFT_OUT "")
if(NOT REVCHECK_RUNS_GENERATED_CODE)
  list(APPEND REVCHECK_LEFT_OUT
    "program_tests|RunnerHandCode.*:RunnerPlacement.*:RunnerAimFaults.*:ImageProtection.*:StubJump.*:Builder.*|they build or run x86 code images"
    "platform_tests|Pages.ExecutableAfterTheSwitchAndWritableAgain:Pages.ReleasedCodePagesComeBackZeroFilledForTheSamePageCount|they run x86 code on the pages"
    "wx_tests|WriteXorExecute.*|they check the page protections of code images")
endif()
if(CMAKE_CROSSCOMPILING_EMULATOR MATCHES "qemu")
  list(APPEND REVCHECK_LEFT_OUT
    "hostile_tests|HostilePathsLinux.DevicesAndProcFiles|qemu serves /proc/self/maps and the like as regular files"
    "platform_tests|FileViewLinux.RefusalsCarryTheSystemError|qemu serves /proc/self/maps and the like as regular files"
    "service_tests|SkipReasonsLinux.SystemRefusalsDevicesAndProcFiles|qemu serves /proc/self/maps and the like as regular files"
    "soak_tests|Soak.ManyCallsLeaveTheProcessFlat:Soak.ManyDistinctStepsLeaveTheProcessFlat|the resident size is the emulator's, its translated code included"
    "platform_tests|PlacementLinux.FullLowRangeFallsBackToFreeAddressesAndNeverReplaces|qemu takes MAP_FIXED_NOREPLACE as a hint and maps elsewhere"
    "entry_tests|HostModuleLinux.DeletedOrReplacedExecutableIsStillItself:HostModuleLinux.LongPathIsNotCut|they start copies of the test program, which only the emulator can run"
    "hostile_tests|HostilePaths.SparseFilesOf2To4GiBAreMeasured|it reads 6 GiB, an hour under emulation; the piece reading is the same code in the native builds"
    "faults_tests|AddressLimit.NoWrongChecksumUnderAnyLimit|an address-space limit binds the emulator's own memory, not the program's"
    "service_tests|ServiceFork.*|under the emulator, which forks a threaded program itself, about one run in a hundred left children hung, never seen natively; the native builds run the same fork handlers")
endif()

# The arguments that leave out the tests of `program` (none: empty), and the
# configure-time line that says which and why.
function(revcheck_left_out_arguments program out)
  set(patterns "")
  foreach(entry ${REVCHECK_LEFT_OUT})
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 name)
    if(name STREQUAL program)
      list(GET fields 1 which)
      list(GET fields 2 why)
      message(STATUS "Left out of ${program} on ${CMAKE_SYSTEM_PROCESSOR}: ${which} (${why})")
      list(APPEND patterns ${which})
    endif()
  endforeach()
  if(patterns)
    string(REPLACE ";" ":" patterns "${patterns}")
    set(${out} --gtest_filter=-${patterns} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()
