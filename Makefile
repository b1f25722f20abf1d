# The short commands. `make run` builds the tool and fingerprints the bundled
# sample; `make check` installs what is missing, builds every preset and runs
# every test (the Windows tests under Wine, the arm64 and s390x ones under
# qemu). `make install` builds and installs the machine's own Linux build,
# `make install-x86` the 32-bit one; both fit in one prefix.
JOBS ?= $(shell nproc)
SAMPLE_FORMULA := A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B
PREFIX ?= /usr/local
# The Linux build of this machine's own architecture.
NATIVE_PRESET := $(if $(filter x86_64 amd64,$(shell uname -m)),linux-x64,linux-x86)
MAKEFLAGS += --no-print-directory

.PHONY: run run-deps check deps linux linux-sanitize linux-x64 linux-x64-sanitize linux-x64-tsan windows windows-x64 linux-arm64 linux-s390x test-linux test-linux-sanitize test-linux-x64 test-linux-x64-sanitize test-linux-x64-tsan test-windows test-windows-x64 test-linux-arm64 test-linux-s390x test-python test-node test-readme bench fuzz fuzz-smoke install install-x86 clean

# The build's own output goes to build/run-build.log, shown only when it fails.
# The library is built too, so that `cmake --install build/linux-x86` works next.
run: run-deps
	@cmake --preset linux-x86 >/dev/null
	@cmake --build build/linux-x86 --target revcheck_tool sample revcheck -j $(JOBS) >build/run-build.log 2>&1 \
	  || { cat build/run-build.log; exit 1; }
	@sample=build/linux-x86/sample; \
	./build/linux-x86/tools/revcheck --host $$sample/host.bin \
	  $$sample/one.dll $$sample/file2.bin $$sample/file3.bin "$(SAMPLE_FORMULA)"

# Each suite says its wall time when it ends (scripts/timed-suite); at the end
# `make check` lists them all with the five slowest tests.
CHECK_SUITES := test-linux test-linux-sanitize test-linux-x64 test-linux-x64-sanitize test-linux-x64-tsan \
  test-windows test-windows-x64 test-linux-arm64 test-linux-s390x test-python test-node test-readme fuzz-smoke
TIMED = ./scripts/timed-suite $@

check: deps $(CHECK_SUITES)
	@./scripts/check-report $(CHECK_SUITES)
	@echo "make check: all tests passed"

deps:
	@./scripts/install-deps

# Only a compiler for the linux-x86 build.
run-deps:
	@./scripts/install-deps --run-only

linux:
	@cmake --preset linux-x86 >/dev/null
	@cmake --build build/linux-x86 -j $(JOBS)

linux-sanitize:
	@cmake --preset linux-x86-sanitize >/dev/null
	@cmake --build build/linux-x86-sanitize -j $(JOBS)

linux-x64:
	@cmake --preset linux-x64 >/dev/null
	@cmake --build build/linux-x64 -j $(JOBS)

linux-x64-sanitize:
	@cmake --preset linux-x64-sanitize >/dev/null
	@cmake --build build/linux-x64-sanitize -j $(JOBS)

# Only the programs of the threaded tests: the thread sanitizer slows
# everything it watches several times over.
linux-x64-tsan:
	@cmake --preset linux-x64-tsan >/dev/null
	@cmake --build build/linux-x64-tsan --target service_tests platform_tests -j $(JOBS)

windows:
	@cmake --preset windows-x86 >/dev/null
	@cmake --build build/windows-x86 -j $(JOBS)

windows-x64:
	@cmake --preset windows-x64 >/dev/null
	@cmake --build build/windows-x64 -j $(JOBS)

linux-arm64:
	@cmake --preset linux-arm64 >/dev/null
	@cmake --build build/linux-arm64 -j $(JOBS)

linux-s390x:
	@cmake --preset linux-s390x >/dev/null
	@cmake --build build/linux-s390x -j $(JOBS)

test-linux: linux
	$(TIMED) ctest --preset linux-x86 -j $(JOBS)

test-linux-sanitize: linux-sanitize
	$(TIMED) ctest --preset linux-x86-sanitize -j $(JOBS)

# The 64-bit tests include the comparison with the 32-bit tool of build/linux-x86.
test-linux-x64: linux linux-x64
	$(TIMED) ctest --preset linux-x64 -j $(JOBS)

test-linux-x64-sanitize: linux linux-x64-sanitize
	$(TIMED) ctest --preset linux-x64-sanitize -j $(JOBS)

# The threaded test suites (*Threads*, MeasureMany, Workers: threads sharing
# formulas, the step-image cache, the page cache, measuring many at once),
# under the thread sanitizer.
test-linux-x64-tsan: linux-x64-tsan
	$(TIMED) ctest --preset linux-x64-tsan -j $(JOBS)

test-windows: windows
	$(TIMED) ./scripts/with-wineserver ctest --preset windows-x86 -j $(JOBS)

# Under the 64-bit Wine, in its own prefix; the comparison with the 32-bit
# tool of build/windows-x86 included, so both prefixes keep a wineserver.
test-windows-x64: windows windows-x64
	$(TIMED) ./scripts/with-wineserver --64 ctest --preset windows-x64 -j $(JOBS)

# The emulated CPUs, under qemu: the portable engine, little-endian (arm64)
# and big-endian (s390x), with the comparison with the 32-bit tool of
# build/linux-x86.
test-linux-arm64: linux linux-arm64
	$(TIMED) ctest --preset linux-arm64 -j $(JOBS)

test-linux-s390x: linux linux-s390x
	$(TIMED) ctest --preset linux-s390x -j $(JOBS)

# The Python package installed into a fresh venv with pip, and its tests
# against the 64-bit tool.
test-python: linux-x64
	$(TIMED) ./scripts/test-python build/linux-x64

# The Node package installed into a fresh project with npm, and its tests
# against the 64-bit tool.
test-node: linux-x64
	$(TIMED) ./scripts/test-node build/linux-x64

# Every code block of the README, run as a reader pastes it, one shell a
# section, in a home folder of its own under build/readme
# (tests/readme/run_readme.py): make run, the tool's examples, the C programs
# built against a tree that make install lays out, the Python package in a
# fresh venv and the Node package's tarball in a scratch project.
test-readme: linux linux-x64
	$(TIMED) python3 tests/readme/run_readme.py README.md build/readme

# The 32-bit build's table, then the 64-bit build's (the same code, run below
# 4 GiB), then the Python and Node packages against the C API.
bench: deps linux linux-x64
	@./scripts/bench build/linux-x86
	@./scripts/bench build/linux-x64
	@./scripts/bench-bindings build/linux-x64

# FUZZ_SECONDS per fuzz target and for the differential test (default 600).
fuzz: deps
	@./scripts/fuzz $(FUZZ_SECONDS)

# Each fuzz target for a few seconds, and its kept crash inputs replayed.
fuzz-smoke: deps
	@$(TIMED) ./scripts/fuzz --smoke

# Only what is installed is built (the library and the tool, not the tests
# and benchmarks), and installed stripped of its debugging information.
install:
	@cmake --preset $(NATIVE_PRESET) >/dev/null
	@cmake --build build/$(NATIVE_PRESET) --target revcheck revcheck_tool -j $(JOBS)
	cmake --install build/$(NATIVE_PRESET) --prefix $(PREFIX) --strip

install-x86:
	@cmake --preset linux-x86 >/dev/null
	@cmake --build build/linux-x86 --target revcheck revcheck_tool -j $(JOBS)
	cmake --install build/linux-x86 --prefix $(PREFIX) --strip

clean:
	rm -rf build
