# A thin driver: CMake is the build. `make demo` runs the demo, `make test` runs the tests; both
# first install whatever Debian packages are missing.
BUILD ?= build
SANITIZE_BUILD ?= $(BUILD)-sanitize
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build demo test check clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DVANTREL_WERROR=ON $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	scripts/run-demo.sh

# The whole suite twice: the plain build (which alone measures memory and runs valgrind), then
# everything rebuilt with AddressSanitizer and UBSan in its own tree (which runs the fuzzer).
test:
	$(MAKE) check BUILD=$(BUILD) CMAKE_FLAGS="$(CMAKE_FLAGS) -DVANTREL_SANITIZE=OFF"
	$(MAKE) check BUILD=$(SANITIZE_BUILD) CMAKE_FLAGS="$(CMAKE_FLAGS) -DVANTREL_SANITIZE=ON"

# One tree's suite: `make check BUILD=dir CMAKE_FLAGS=...`.
check: build
	scripts/with-xvfb.sh ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 300

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
