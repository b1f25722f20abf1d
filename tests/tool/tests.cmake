# The revcheck tool, run as a user runs it, on the sample files (written by
# the tool_sample fixture) in both builds: the Windows build runs revcheck.exe
# under Wine and compares with the same expected text as the Linux build.
if(NOT TARGET revcheck_tool)
  return()
endif()

set(TOOL_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})
set(TOOL_SAMPLE ${PROJECT_BINARY_DIR}/tests/tool/sample)
set(TOOL_MISSING ${PROJECT_BINARY_DIR}/tests/tool/sample/no-such-file)
set(TOOL_EMPTY ${PROJECT_BINARY_DIR}/tests/tool/empty.bin)
file(WRITE ${TOOL_EMPTY} "")
set(TOOL_SHORT ${PROJECT_BINARY_DIR}/tests/tool/short.bin)
string(REPEAT "x" 1023 short_content)
file(WRITE ${TOOL_SHORT} "${short_content}")

add_test(NAME tool_sample COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:make_sample> ${TOOL_SAMPLE})
set_tests_properties(tool_sample PROPERTIES FIXTURES_SETUP tool_sample)

# tool_test(NAME ARGS args... [EXIT n] [STDOUT_FILE f] [STDOUT_REGEX r] [STDERR_REGEX r]
#           [STDERR_LINES n] [SAME_AS args...] [STDOUT_TO file] [STDIN_FROM file] [ENV NAME=VALUE])
function(tool_test name)
  cmake_parse_arguments(T "" "EXIT;STDOUT_FILE;STDOUT_REGEX;STDERR_REGEX;STDERR_LINES;STDOUT_TO;STDIN_FROM;ENV" "ARGS;SAME_AS" ${ARGN})
  string(REPLACE ";" "::" args "${T_ARGS}")
  set(defines -DTOOL=$<TARGET_FILE:revcheck_tool> "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" "-DARGS=${args}")
  foreach(key EXIT STDOUT_FILE STDOUT_REGEX STDERR_REGEX STDERR_LINES)
    if(DEFINED T_${key})
      list(APPEND defines "-DEXPECT_${key}=${T_${key}}")
    endif()
  endforeach()
  foreach(key STDOUT_TO STDIN_FROM)
    if(DEFINED T_${key})
      list(APPEND defines "-D${key}=${T_${key}}")
    endif()
  endforeach()
  if(DEFINED T_ENV)
    list(APPEND defines "-DTOOL_ENV=${T_ENV}")
  endif()
  if(DEFINED T_SAME_AS)
    string(REPLACE ";" "::" same "${T_SAME_AS}")
    list(APPEND defines "-DSAME_AS_ARGS=${same}")
  endif()
  add_test(NAME tool_${name} COMMAND ${CMAKE_COMMAND} ${defines} -P ${TOOL_TEST_DIR}/run_tool.cmake)
  # One run of the tool: under an emulator, bounded as a short run.
  set_tests_properties(tool_${name} PROPERTIES FIXTURES_REQUIRED tool_sample TIMEOUT 120
                       ENVIRONMENT REVCHECK_RUN=short)
endfunction()

set(SAMPLE_FILES ${TOOL_SAMPLE}/one.dll ${TOOL_SAMPLE}/file2.bin ${TOOL_SAMPLE}/file3.bin)
set(SAMPLE_HOST --host ${TOOL_SAMPLE}/host.bin)
set(F "4 A=A^S B=B-C C=C+A A=A+B")
set(EXPECTED ${TOOL_TEST_DIR}/expected)

# The measuring examples: the reference files with seeds 1, 2, 3 and F.
tool_test(sample_text ARGS ${SAMPLE_HOST} ${SAMPLE_FILES} "A=1 B=2 C=3 ${F}"
          EXIT 0 STDOUT_FILE ${EXPECTED}/sample.txt STDERR_LINES 0)
tool_test(sample_json ARGS --json ${SAMPLE_HOST} ${SAMPLE_FILES} "A=1 B=2 C=3 ${F}"
          EXIT 0 STDOUT_FILE ${EXPECTED}/sample.json STDERR_LINES 0)
tool_test(seeds_zero ARGS ${SAMPLE_HOST} ${SAMPLE_FILES} "${F}" EXIT 0 STDOUT_FILE ${EXPECTED}/seeds_zero.txt)
tool_test(two_byte_width ARGS ${SAMPLE_HOST} ${SAMPLE_FILES} "2 C=C+S" EXIT 0 STDOUT_FILE ${EXPECTED}/two_byte.txt)
tool_test(empty_file2 ARGS ${SAMPLE_HOST} ${TOOL_SAMPLE}/one.dll ${TOOL_EMPTY} ${TOOL_SAMPLE}/file3.bin
          "C=9 ${F}" EXIT 0 STDOUT_REGEX "checksum  0x27364088\n$")

# A missing file is skipped, not an error; --verbose says which were measured
# and why each other one was skipped.
tool_test(missing_file2 ARGS --verbose ${SAMPLE_HOST} ${TOOL_SAMPLE}/one.dll ${TOOL_MISSING} ${TOOL_SAMPLE}/file3.bin
          "A=1 B=2 C=3 ${F}" EXIT 0 STDOUT_REGEX "checksum  0xDEECAEB2\n$"
          STDERR_REGEX "^host [^\n]*host.bin: measured\nfile2 [^\n]*: skipped: missing\nfile3 [^\n]*file3.bin: measured\n$")

# Each skip reason, as file2 between two files that are measured: --verbose
# names it, --json gives it in "skipped", and --require-all turns the skip
# into exit status 1 with the file named (and the checksum 0, as for any
# result that leaves out part of the files).
set(SKIP_CASES "missing|missing|${TOOL_MISSING}" "empty|empty|${TOOL_EMPTY}"
               "directory|not-a-regular-file|${TOOL_SAMPLE}")
if(WIN32)
  list(APPEND SKIP_CASES "device|not-a-regular-file|NUL")
else()
  # A link to itself: a refusal that root meets too, in the system's words.
  set(TOOL_LOOP ${PROJECT_BINARY_DIR}/tests/tool/loop)
  file(REMOVE ${TOOL_LOOP})
  file(CREATE_LINK loop ${TOOL_LOOP} SYMBOLIC)
  list(APPEND SKIP_CASES "device|not-a-regular-file|/dev/null" "link_loop|unreadable: [^\n\"]+|${TOOL_LOOP}")
endif()
foreach(case ${SKIP_CASES})
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 reason)
  list(GET fields 2 path)
  tool_test(skip_${name}_verbose ARGS --verbose ${SAMPLE_HOST} ${TOOL_SAMPLE}/one.dll ${path} ${TOOL_SAMPLE}/file3.bin
            "A=1 B=2 C=3 ${F}" EXIT 0 STDOUT_REGEX "checksum  0xDEECAEB2\n$"
            STDERR_REGEX "\nfile2 [^\n]*: skipped: ${reason}\nfile3 [^\n]*: measured\n$")
  tool_test(skip_${name}_json ARGS --json ${SAMPLE_HOST} ${TOOL_SAMPLE}/one.dll ${path} ${TOOL_SAMPLE}/file3.bin
            "A=1 B=2 C=3 ${F}" EXIT 0 STDERR_LINES 0
            STDOUT_REGEX "\"checksum\":\"0xDEECAEB2\",[^\n]*\"measured\":\\[true,false,true\\],\"skipped\":\\[null,\"${reason}\",null\\],\"status\":\"ok\"}\n$")
  tool_test(skip_${name}_required ARGS --json --require-all ${SAMPLE_HOST} ${TOOL_SAMPLE}/one.dll ${path}
            ${TOOL_SAMPLE}/file3.bin "A=1 B=2 C=3 ${F}" EXIT 1 STDERR_LINES 1
            STDOUT_REGEX "^{\"result\":0,[^\n]*\"checksum\":\"0x00000000\",[^\n]*\"skipped\":\\[null,\"${reason}\",null\\],\"status\":\"file-skipped\",\"message\":\"file2 was skipped \\(${reason}\\), and every file is required\"}\n$"
            STDERR_REGEX "^revcheck: file2 [^\n]+ was skipped \\(${reason}\\), and --require-all asks for every file\n$")
endforeach()
# --require-all with every file measured changes nothing; without --host the
# host module file is this program, always there, and --host names one that
# must be measured too.
tool_test(require_all_measured ARGS --require-all ${SAMPLE_HOST} ${SAMPLE_FILES} "A=1 B=2 C=3 ${F}"
          EXIT 0 STDOUT_FILE ${EXPECTED}/sample.txt STDERR_LINES 0)
tool_test(require_all_own_executable ARGS --require-all ${SAMPLE_FILES} "A=1 B=2 C=3 ${F}" EXIT 0 STDERR_LINES 0)
tool_test(require_all_missing_host ARGS --require-all --host ${TOOL_MISSING} ${SAMPLE_FILES} "A=1 B=2 C=3 ${F}"
          EXIT 1 STDOUT_REGEX "\nchecksum  0x00000000\n$" STDERR_LINES 1
          STDERR_REGEX "^revcheck: host [^\n]*no-such-file was skipped \\(missing\\)")
# A refusal stays a refusal: the formula is the reason, not the files.
tool_test(require_all_refused ARGS --require-all --host ${TOOL_MISSING} ${SAMPLE_FILES} "4 A=A^D"
          EXIT 1 STDOUT_FILE ${EXPECTED}/refused.txt STDERR_LINES 1 STDERR_REGEX "'D' at 6 is a pointer")
# An engine name the library does not know is passed over, with a warning.
tool_test(unknown_engine_variable ENV REVCHECK_ENGINE=bogus ARGS ${SAMPLE_HOST} ${SAMPLE_FILES} "A=1 B=2 C=3 ${F}"
          EXIT 0 STDOUT_FILE ${EXPECTED}/sample.txt STDERR_LINES 1
          STDERR_REGEX "^revcheck: warning: REVCHECK_ENGINE='bogus' names no engine")
# A file shorter than one block is opened but adds nothing: the same
# checksum as with the file missing.
tool_test(short_file2 ARGS --verbose ${SAMPLE_HOST} ${TOOL_SAMPLE}/one.dll ${TOOL_SHORT} ${TOOL_SAMPLE}/file3.bin
          "A=1 B=2 C=3 ${F}" EXIT 0 STDOUT_REGEX "checksum  0xDEECAEB2\n$"
          STDERR_REGEX "\nfile2 [^\n]*short.bin: opened, but shorter than one 1024-byte block: nothing measured\n")
tool_test(missing_host ARGS --host ${TOOL_MISSING} ${SAMPLE_FILES} "A=1 B=2 C=3 ${F}"
          EXIT 0 STDOUT_REGEX "checksum  0x7572285A\n$" STDERR_LINES 0)
tool_test(missing_version_file_json ARGS --json ${SAMPLE_HOST} ${TOOL_MISSING} ${TOOL_SAMPLE}/file2.bin
          ${TOOL_SAMPLE}/file3.bin "A=1 B=2 C=3 ${F}" EXIT 0 STDOUT_FILE ${EXPECTED}/no_version_file.json)
tool_test(nothing_exists ARGS --host ${TOOL_MISSING} ${TOOL_MISSING} ${TOOL_MISSING} ${TOOL_MISSING}
          "A=1 B=2 C=3 ${F}" EXIT 0 STDOUT_FILE ${EXPECTED}/nothing_exists.txt)

# Without --host the tool's own executable is the host module file, exactly
# as it is for a program that calls CheckRevision.
tool_test(own_executable_is_host ARGS ${SAMPLE_FILES} "A=1 B=2 C=3 ${F}" EXIT 0
          SAME_AS --host $<TARGET_FILE:revcheck_tool> ${SAMPLE_FILES} "A=1 B=2 C=3 ${F}")
tool_test(default_formula ARGS ${SAMPLE_HOST} ${SAMPLE_FILES} EXIT 0
          SAME_AS ${SAMPLE_HOST} ${SAMPLE_FILES} "")

# Refused formulas: the version and stamp are still delivered, the checksum
# is 0, exit status 1 and one line that says why.
tool_test(refused_not_compiled ARGS ${SAMPLE_HOST} ${SAMPLE_FILES} "A=5 B=6 C=7 4 A=A*S"
          EXIT 1 STDOUT_FILE ${EXPECTED}/refused.txt STDERR_LINES 1 STDERR_REGEX "did not compile")
tool_test(refused_uses_d ARGS ${SAMPLE_HOST} ${SAMPLE_FILES} "4 A=A^D"
          EXIT 1 STDOUT_FILE ${EXPECTED}/refused.txt STDERR_LINES 1
          STDERR_REGEX "memory other than the files' data: 'D' at 6 is a pointer")
tool_test(refused_uses_t_json ARGS --json ${SAMPLE_HOST} ${SAMPLE_FILES} "A=1 B=2 C=3 4 A=A+T"
          EXIT 1 STDOUT_REGEX "^{\"result\":0,\"version\":\"0x02000B2C\",[^\n]*\"checksum\":\"0x00000000\""
          STDERR_LINES 1 STDERR_REGEX "'T' at 6 is a pointer")
tool_test(refused_index ARGS ${SAMPLE_HOST} ${SAMPLE_FILES} "4 A=A+SA"
          EXIT 1 STDERR_LINES 1 STDERR_REGEX "reads through an index")
tool_test(refused_store ARGS ${SAMPLE_HOST} ${SAMPLE_FILES} "4 S=A"
          EXIT 1 STDERR_LINES 1 STDERR_REGEX "writes to memory")
string(REPEAT " A=A^S" 50 LONG_STEP)
tool_test(refused_too_long ARGS ${SAMPLE_HOST} ${SAMPLE_FILES} "4${LONG_STEP}"
          EXIT 1 STDERR_LINES 1 STDERR_REGEX "longer than 255 characters")

# Each refusal gives one reason, the library's, in the compile view and in a
# measurement, in text and JSON alike.
add_test(NAME tool_refusal_reasons
         COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:revcheck_tool> "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
                 -DSAMPLE=${TOOL_SAMPLE} -P ${TOOL_TEST_DIR}/check_refusals.cmake)
# Each of its runs is one tool run: under an emulator, bounded as a short run.
set_tests_properties(tool_refusal_reasons PROPERTIES FIXTURES_REQUIRED tool_sample TIMEOUT 300
                     ENVIRONMENT REVCHECK_RUN=short)

# Files named in Greek and Chinese, on the command line: measured, looked at
# by --verbose and read by lint (on Windows outside the ANSI code page).
add_test(NAME tool_unicode_names
         COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:revcheck_tool> "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
                 -DSAMPLE=${TOOL_SAMPLE} -DWORK=${PROJECT_BINARY_DIR}/tests/tool/unicode-names
                 -P ${TOOL_TEST_DIR}/check_unicode_names.cmake)
set_tests_properties(tool_unicode_names PROPERTIES FIXTURES_REQUIRED tool_sample TIMEOUT 120
                     ENVIRONMENT REVCHECK_RUN=short)

# Bad usage: exit status 2, nothing on standard output, one line on standard
# error that names the problem and points to --help.
set(BAD_USAGE_CASES
  "no_arguments|missing VERSION_FILE"
  "two_files|missing FILE3|a::b"
  "unknown_option|unknown option '--jsn'|--jsn::a::b::c"
  "host_without_file|--host needs a FILE|a::b::c::--host"
  "too_many|too many arguments|a::b::c::4 A=A^S::extra"
  "compile_without_formula|compile needs a FORMULA|compile"
  "compile_with_host|compile takes no --host|compile::--host::h::4 A=A^S"
  "lint_without_file|lint needs a FILE|lint"
  "strict_measure|--strict is for compile and lint|--strict::a::b::c"
  "cache_size_unit|bad --cache-size '5X'|batch::--cache-size::5X"
  "cache_size_measure|--cache-size is for batch|--cache-size::1M::a::b::c")
foreach(case ${BAD_USAGE_CASES})
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 message)
  set(args "")
  list(LENGTH fields count)
  if(count GREATER 2)
    list(GET fields 2 args_text)
    string(REPLACE "::" ";" args "${args_text}")
  endif()
  tool_test(usage_${name} ARGS ${args} EXIT 2 STDOUT_REGEX "^$" STDERR_LINES 1
            STDERR_REGEX "^revcheck: ${message}[^\n]*\\(see revcheck --help\\)\n$")
endforeach()
# After "--" every argument is a file or the formula, "compile" too: here a
# version file of that name, which does not exist.
tool_test(double_dash_then_compile ARGS ${SAMPLE_HOST} -- compile ${TOOL_SAMPLE}/file2.bin ${TOOL_SAMPLE}/file3.bin
          "A=1 B=2 C=3 ${F}" EXIT 0 STDOUT_REGEX "^version   0x00000000
stamp
checksum  0x44202C3E
$")
# Output that cannot be written is an error, with one line that says so.
if(NOT WIN32 AND EXISTS /dev/full)
  foreach(case "measure|${SAMPLE_HOST};${SAMPLE_FILES};A=1 B=2 C=3 ${F}" "json|--json;${SAMPLE_HOST};${SAMPLE_FILES}"
               "compile|compile;4 B=B+S C=C^B" "help|--help")
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 name)
    list(SUBLIST fields 1 -1 args)
    tool_test(write_error_${name} ARGS ${args} STDOUT_TO /dev/full EXIT 1 STDERR_LINES 1
              STDERR_REGEX "^revcheck: cannot write the output")
  endforeach()
endif()
tool_test(help ARGS --help EXIT 0 STDOUT_REGEX "^usage: revcheck \\[--host FILE\\]" STDERR_LINES 0)
# The version names the build and the engine a measurement would run with.
if(REVCHECK_RUNS_GENERATED_CODE)
  set(TOOL_TEST_ENGINE jit)
else()
  set(TOOL_TEST_ENGINE portable)
endif()
tool_test(version ARGS --version EXIT 0
          STDOUT_REGEX "^revcheck ${PROJECT_VERSION} \\(${REVCHECK_BUILD_NAME}, ${TOOL_TEST_ENGINE}\\)\n$")
tool_test(version_portable ARGS --engine portable --version EXIT 0
          STDOUT_REGEX "^revcheck ${PROJECT_VERSION} \\(${REVCHECK_BUILD_NAME}, portable\\)\n$")

# The compile view.
tool_test(compile_json ARGS compile --json "4 B=B+S C=C^B" EXIT 0
          STDOUT_REGEX "^{\"result\":1,\"code\":\"8B0681C60400000003D033DA\",\"init\":\"C7C000000000\",")
tool_test(compile_json_records ARGS compile --json "4 B=B+S C=C^B" EXIT 0
          STDOUT_REGEX "\"parsed\":\\[\"W = \\[S\\] \\(4\\)\",\"B \\+= W \\(4\\)\",\"C \\^= B \\(4\\)\"\\],\"final\":\\[\"W = \\[S\\] \\(4\\)\",\"S \\+= 4\",\"B \\+= W \\(4\\)\",\"C \\^= B \\(4\\)\"\\],\"refused\":false,\"reason\":\"\"")
tool_test(compile_seeds_lower_case ARGS compile --json "a=5 c=-1 4 b=b+s c=c^b" EXIT 0
          STDOUT_REGEX "\"code\":\"8B0681C60400000003D033DA\",[^\n]*\"seeds\":{\"a\":\"0x00000005\",\"b\":\"0x00000000\",\"c\":\"0xFFFFFFFF\"},\"step\":\"4 B=B\\+S C=C\\^B\"")
tool_test(compile_text ARGS compile "4 B=B+S C=C^B" EXIT 0
          STDOUT_REGEX "\ncode      8B0681C60400000003D033DA \\(12 bytes\\)\ninit      C7C000000000 \\(6 bytes\\)\n")
# A step that compiles is shown with exit status 0, refused or not.
tool_test(compile_refused ARGS compile --json "4 A=A^D" EXIT 0
          STDOUT_REGEX "^{\"result\":1,[^\n]*\"refused\":true,\"reason\":\"[^\"]*'D' at 6 is a pointer[^\"]*\""
          STDERR_LINES 0)
tool_test(compile_too_long ARGS compile --json "4${LONG_STEP}" EXIT 1
          STDOUT_REGEX "^{\"result\":0,\"code\":\"\",[^\n]*\"refused\":true,\"reason\":\"the step formula is longer than 255 characters\""
          STDERR_LINES 1)
tool_test(compile_fails ARGS compile "4 A=A*S" EXIT 1
          STDOUT_REGEX "\nrefused   yes: the step formula did not compile: '\\*' at 5 is not an operator\n$"
          STDERR_LINES 1 STDERR_REGEX "did not compile")

# The compile view's warnings: what the code computes against the plain
# reading, with a counterexample where they differ, and texts that do not
# mean what they look like. --strict turns any warning into exit status 1.
tool_test(compile_departs_json ARGS compile --json "4 B=S+C C=C+S" EXIT 0
          STDOUT_REGEX "\"warnings\":\\[{\"kind\":\"departs\",\"statement\":\"C=C\\+S\",\"number\":2,\"cause\":\"reused load\",\"message\":\"[^\"]+\",\"counterexample\":{\"steps\":1,\"start\":{\"a\":\"0xFFFFFFFF\",\"b\":\"0xFFFFFFFF\",\"c\":\"0xFFFFFFFF\"},\"data\":\\[\"0xFFFFFFFF\",\"0xFFFFFFFF\",\"0xFFFFFFFF\",\"0xFFFFFFFF\"\\],\"plain\":{\"a\":\"0xFFFFFFFF\",\"b\":\"0xFFFFFFFE\",\"c\":\"0xFFFFFFFE\"},\"code\":{\"a\":\"0xFFFFFFFF\",\"b\":\"0xFFFFFFFE\",\"c\":\"0xFFFFFFFD\"}}}\\]}\n$")
tool_test(compile_departs_text ARGS compile "4 A=B-S" EXIT 0
          STDOUT_REGEX "\nwarning   departs: statement 1 \"A=B-S\": [^\n]*subtraction[^\n]*\n +from A=0x00000000 B=0x00000001 C=0x00000000, 1 step over the data words 0x00000000 0x00000000 0x00000000 0x00000000\n +plain reading A=0x00000001 B=0x00000001 C=0x00000000\n +code +A=0xFFFFFFFF B=0x00000001 C=0x00000000\n")
tool_test(compile_read_as_seed ARGS compile "C=C+S" EXIT 0
          STDOUT_REGEX "\nstep      4 B=B\\+S C=C\\^B\n.*\nwarning   read-as-seed: \"C=C\\+S\": [^\n]*default step formula runs")
tool_test(compile_no_warnings ARGS compile "4 B=B+S C=C^B" EXIT 0 STDOUT_REGEX "\nwarning   none\n$")
tool_test(compile_no_warnings_json ARGS compile --json "4 B=B+S C=C^B" EXIT 0 STDOUT_REGEX ",\"warnings\":\\[\\]}\n$")
tool_test(compile_strict_warns ARGS compile --strict "A=99999999999 4 B=B+S C=C^B" EXIT 1
          STDOUT_REGEX "\nwarning   seed-value: \"A=99999999999\": [^\n]*0x4876E7FF\n" STDERR_LINES 0)
tool_test(compile_strict_clean ARGS compile --strict "4 B=B+S C=C^B" EXIT 0)

# lint: one JSON line per formula line (the empty line is passed over).
set(LINT_INPUT ${PROJECT_BINARY_DIR}/tests/tool/formulas.txt)
file(WRITE ${LINT_INPUT} "4 B=B+S C=C^B\n\n4 B=S+C C=C+S\nC=C+S\r\nA=0x10 X=5 2 C=C+S\n4 A=A+S B=B+S\n4 A=A*S\n")
tool_test(lint ARGS lint ${LINT_INPUT} EXIT 0 STDOUT_FILE ${EXPECTED}/lint.jsonl STDERR_LINES 0)
tool_test(lint_strict ARGS lint --strict ${LINT_INPUT} EXIT 1 STDOUT_FILE ${EXPECTED}/lint.jsonl)
# A line is judged whole: one that holds a NUL byte (which would end the
# formula there for the library) or is longer than 64 KiB is bad input, and
# --strict fails on it. Lines that start with "#" are comments. "-" reads
# standard input. (The NUL byte lives in a fixture: CMake strings cannot
# hold one.)
set(LINT_BAD_LINES ${TOOL_TEST_DIR}/lint_bad_lines.txt)
tool_test(lint_bad_lines ARGS lint --strict ${LINT_BAD_LINES} EXIT 1
          STDOUT_FILE ${EXPECTED}/lint_bad_lines.jsonl STDERR_LINES 0)
tool_test(lint_standard_input ARGS lint --strict - STDIN_FROM ${LINT_BAD_LINES} EXIT 1
          STDOUT_FILE ${EXPECTED}/lint_bad_lines.jsonl STDERR_LINES 0)
set(LINT_LONG_LINE ${PROJECT_BINARY_DIR}/tests/tool/long-line.txt)
string(REPEAT "X=1 " 17000 many_seeds)
file(WRITE ${LINT_LONG_LINE} "4 B=B+S C=C^B\n${many_seeds}4 B=B+S C=C^B\n4 B=B+S C=C^B\n")
tool_test(lint_long_line ARGS lint --strict ${LINT_LONG_LINE} EXIT 1 STDERR_LINES 0
          STDOUT_REGEX "^{\"line\":1,[^\n]*\"result\":1,[^\n]*\n{\"line\":2,\"formula\":\"\",\"result\":0,\"refused\":true,\"reason\":\"bad input: the line is longer than 65536 bytes \\(68013 bytes\\)\",\"warnings\":\\[\\]}\n{\"line\":3,[^\n]*\"result\":1,[^\n]*\n$")
# A FILE that is missing, or a folder (which opens but cannot be read), is
# bad usage, not a file without warnings.
foreach(unreadable missing_file|${TOOL_MISSING} folder|${TOOL_SAMPLE})
  string(REPLACE "|" ";" unreadable "${unreadable}")
  list(GET unreadable 0 label)
  list(GET unreadable 1 path)
  tool_test(lint_${label} ARGS lint --strict ${path} EXIT 2 STDOUT_REGEX "^$" STDERR_LINES 1
            STDERR_REGEX "cannot read")
endforeach()

# revcheck batch: 10,000 request lines (malformed ones, missing files and
# refused formulas among them), answered in order and as single runs answer,
# and alike with and without loaded sets; many sets in a small cache; files
# changed between two lines; a table of hostile lines; answers streamed to a
# coprocess; and, natively,
# write failures, input without line ends and threads that cannot be made.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  if(WIN32)
    set(batch_options --singles 10)
  else()
    set(batch_options --singles 40)
  endif()
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    list(APPEND batch_options --emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()
  if(REVCHECK_SANITIZE)
    list(APPEND batch_options --sanitized)
  endif()
  add_test(NAME tool_batch
           COMMAND ${Python3_EXECUTABLE} ${TOOL_TEST_DIR}/check_batch.py $<TARGET_FILE:revcheck_tool> ${TOOL_SAMPLE}
                   ${PROJECT_BINARY_DIR}/tests/tool/batch ${batch_options})
  # Wine reads file names in the locale's encoding: a UTF-8 one, for the
  # requests that name files in Greek and Chinese.
  set_tests_properties(tool_batch PROPERTIES FIXTURES_REQUIRED tool_sample TIMEOUT 600 ENVIRONMENT LC_ALL=C.UTF-8)
endif()

# --json stays valid JSON, and its strings give back the exact bytes, over
# file names and formulas of random bytes (Linux: names are bytes there). The
# tool's JSON is the same on every CPU: the emulated builds leave it to the
# native ones.
if(Python3_Interpreter_FOUND AND NOT WIN32 AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  add_test(NAME tool_json_any_bytes
           COMMAND ${Python3_EXECUTABLE} ${TOOL_TEST_DIR}/json_bytes.py $<TARGET_FILE:revcheck_tool>
                   ${PROJECT_BINARY_DIR}/tests/tool/json-bytes)
  set_tests_properties(tool_json_any_bytes PROPERTIES TIMEOUT 300)
endif()
