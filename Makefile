# The two commands: `make run` and `make test`. Each sets up a fresh Debian 12
# machine on its own (packages, configure, build).
BUILD ?= build
JOBS ?= $(shell nproc)
SAMPLE ?= data/samples/Demo.pas
# Extra configure arguments, e.g. CMAKE_ARGS=-DTEMBRA_WERROR=ON; applied to a build
# folder that is already configured as well.
CMAKE_ARGS ?=
# Where `make install` puts Tembra: a user's own by default (no root needed).
PREFIX ?= $(HOME)/.local

.PHONY: all deps configure build run test bench bench-plot golden clean install install-debug package

all: build

deps:
	@tools/install-deps

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

configure: deps $(BUILD)/CMakeCache.txt
ifneq ($(strip $(CMAKE_ARGS)),)
	cmake -S . -B $(BUILD) $(CMAKE_ARGS)
endif

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/tembra-ide $(SAMPLE)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The build's progress on one line, then each area's table.
bench: configure
	@tools/build-progress $(BUILD) $(JOBS)
	@bench/run $(BUILD)

# docs/bench-analysis.png: the analysis benchmark's ratios against ctags, grep and
# wc -l, drawn from the JSON it writes beside its table.
bench-plot: configure
	@tools/build-progress $(BUILD) $(JOBS)
	@bench/analysis/run $(BUILD)
	@$(BUILD)/bench/analysis/plot-ratios $(BUILD)/bench/analysis/data/results.json docs/bench-analysis.png

# The expected output of tests/addin/analysis/golden written anew from the built tembra,
# for when a scanner rule changes on purpose; read the diff before committing it.
golden: build
	tools/regen-golden $(BUILD)

# Stripped programs, as a package has them; install-debug keeps their symbols, for a
# debugger or a profiler.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX) --strip

install-debug: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package, $(BUILD)/tembra_<version>_amd64.deb.
package: build
	cmake --build $(BUILD) --target package

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)

# The whole tree under AddressSanitizer and UndefinedBehaviorSanitizer, in a folder of
# its own, and every test run on it. Lightly optimised, without the benchmarks, so CI
# can afford it; a finding of either sanitizer fails its test, leaks included. Only the
# leaks of the libraries below us are suppressed, each for the reason given in the file.
SANITIZE_BUILD ?= build-sanitize
SANITIZE_FLAGS = -O1 -g1
SANITIZE_ENV = \
	ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp:print_suppressions=0
.PHONY: test-sanitize
test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DTEMBRA_SANITIZE=ON -DTEMBRA_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$(SANITIZE_FLAGS)" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$(SANITIZE_FLAGS)"
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && $(SANITIZE_ENV) QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# Fuzzing, apart from the main build: a clang build in build-fuzz/, then each target
# runs FUZZ_SECONDS on its seeds in fuzz/corpus/.
FUZZ_SECONDS ?= 60
.PHONY: fuzz
fuzz:
	JOBS=$(JOBS) fuzz/run build-fuzz $(FUZZ_SECONDS)
