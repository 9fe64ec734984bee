# A thin driver: CMake is the build. `make demo` runs the demo, `make bunnymark` the bunnymark,
# `make examples EXAMPLE=name` one example (each builds only its own program), `make gallery`
# remakes docs/gallery/, `make test` runs the tests, `make bench` builds and runs the benchmarks
# (results in $(BUILD)/bench/ and docs/benchmarks.md); each first installs whatever Debian
# packages are missing.
BUILD ?= build
SANITIZE_BUILD ?= $(BUILD)-sanitize
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# Passed to vantrel-bunnymark by `make bunnymark`, e.g. BUNNYMARK_ARGS="--bunnies 20000".
BUNNYMARK_ARGS ?=
# The example `make examples` runs: examples/$(EXAMPLE).cpp, built as vantrel-$(EXAMPLE).
EXAMPLE ?=
# llvmpipe's rasteriser threads, fixed so that frame times compare across runs and machines.
LP_NUM_THREADS ?= $(shell n=$$(nproc); echo $$(( n < 4 ? n : 4 )))

.PHONY: all deps configure build demo bunnymark examples gallery test check bench clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DVANTREL_WERROR=ON -DVANTREL_BUILD_BENCH=OFF $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target vantrel-demo
	BUILD=$(BUILD) scripts/run-demo.sh

# With a display, the bunnymark's window; without one, a timed run under a private Xvfb that
# prints its summary line.
bunnymark: configure
	cmake --build $(BUILD) -j $(JOBS) --target vantrel-bunnymark
	BUILD=$(BUILD) scripts/run-bunnymark.sh $(BUNNYMARK_ARGS)

# With a display, the example's window; without one, its frame 240 saved to
# $(BUILD)/examples/$(EXAMPLE).png under a private Xvfb. Without EXAMPLE, the list of examples.
examples: configure
	@grep -qxF -- '$(EXAMPLE)' $(BUILD)/examples.txt || { echo "usage: make examples EXAMPLE=name," \
	  "one of: $$(tr '\n' ' ' < $(BUILD)/examples.txt)" >&2; exit 2; }
	cmake --build $(BUILD) -j $(JOBS) --target vantrel-$(EXAMPLE) vantrel_frame_capture
	BUILD=$(BUILD) scripts/run-example.sh $(EXAMPLE)

# Every example and the demo, run headless to their frame 240: docs/gallery/<name>.png.
gallery: configure
	cmake --build $(BUILD) -j $(JOBS) --target vantrel-gallery-programs
	scripts/with-xvfb.sh python3 scripts/gallery.py --build $(BUILD)

# The whole suite twice: the plain build (which alone measures memory and runs valgrind), then
# everything rebuilt with AddressSanitizer and UBSan in its own tree (which runs the fuzzer).
test:
	$(MAKE) check BUILD=$(BUILD) CMAKE_FLAGS="$(CMAKE_FLAGS) -DVANTREL_SANITIZE=OFF"
	$(MAKE) check BUILD=$(SANITIZE_BUILD) CMAKE_FLAGS="$(CMAKE_FLAGS) -DVANTREL_SANITIZE=ON"

# One tree's suite: `make check BUILD=dir CMAKE_FLAGS=...`.
check: build
	scripts/with-xvfb.sh ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 300

# Benchmarks are not tests: they need SDL2 (the peer) and gnuplot (the plot), which the tests don't.
bench:
	@scripts/install-deps.sh libsdl2-dev libsdl2-ttf-dev gnuplot-nox
	cmake -S . -B $(BUILD) -G Ninja -DVANTREL_WERROR=ON -DVANTREL_BUILD_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	LP_NUM_THREADS=$(LP_NUM_THREADS) scripts/with-xvfb.sh python3 bench/run.py --build $(BUILD)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
