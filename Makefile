# The two set-up commands: `make run` and `make test`. Everything else wraps
# the CMake presets.
JOBS ?= $(shell nproc)
CTEST_JOBS ?= $(JOBS)

.PHONY: run test build deps asan test-asan tsan test-tsan fuzz bench clean

deps:
	@scripts/install-deps

build: deps
	@cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)

# The programs and the libraries they load at run time, not the tests and
# benchmarks; the program's own ending (Cancel at the login, say) is not a
# build failure.
PROGRAMS ?= KXClient KXViewer KXAudio OrqCommunication KXPTZRemote TamblexJoystickControl TASKOWIZ KXSNAPSHOT kx_livehosts kx_deskentries

run: deps
	@cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS) --target $(PROGRAMS)
	@scripts/run-client build/default/bin

test: build
	ctest --preset default -j $(CTEST_JOBS)

asan: deps
	@cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)

test-asan: asan
	ctest --preset asan -j $(CTEST_JOBS)

# ThreadSanitizer over the threaded folders (the test preset picks their
# labels and points TSAN_OPTIONS at scripts/tsan.supp). Not part of `make test`.
# Checked code runs several times slower, so fewer tests run side by side than
# in `make test`: the tests' real-time waits are sized for the plain build.
TSAN_CTEST_JOBS ?= 2
tsan: deps
	@cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS)

test-tsan: tsan
	ctest --preset tsan -j $(TSAN_CTEST_JOBS)

fuzz:
	@scripts/install-deps --fuzz
	@cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)

bench: build
	@for b in build/default/bench/*; do [ -x "$$b" ] && "$$b"; done; true

clean:
	rm -rf build
