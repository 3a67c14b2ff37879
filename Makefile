# Orvo: build, test and demo. `make demo` and `make test` install what is missing first.

BUILD      ?= build
JOBS       ?= 2
CMAKE_ARGS ?=

# Debian packages the build, the tests and the tools need.
DEB_PACKAGES = g++ make cmake pkg-config googletest libgtest-dev libgmock-dev libbenchmark-dev

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps configure build test demo sanitize bench clean

all: build

deps:
	@missing=$$(for p in $(DEB_PACKAGES); do \
	    dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || echo $$p; \
	  done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing missing packages:" $$missing; \
	  $(SUDO) apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q $$missing; \
	fi

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_ARGS)

configure: $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j$(JOBS)

test: deps
	$(MAKE) build
	ctest --test-dir $(BUILD) --output-on-failure

demo: deps
	$(MAKE) build
	@echo "Orvo's parameters, as a host lists them:"
	@$(BUILD)/tools/orvo-params

# The test suites under AddressSanitizer with UndefinedBehaviorSanitizer, then
# under ThreadSanitizer, each in a build folder of its own.
sanitize: deps
	$(MAKE) build BUILD=build-asan CMAKE_ARGS="-DORVO_SANITIZER=address -DCMAKE_BUILD_TYPE=RelWithDebInfo"
	ctest --test-dir build-asan --output-on-failure
	$(MAKE) build BUILD=build-tsan CMAKE_ARGS="-DORVO_SANITIZER=thread -DCMAKE_BUILD_TYPE=RelWithDebInfo"
	ctest --test-dir build-tsan --output-on-failure

bench: deps
	$(MAKE) build
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf build build-asan build-tsan
