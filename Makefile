# Orvo: build, test and demo. `make demo` and `make test` install what is missing first.

BUILD      ?= build
JOBS       ?= 2
CMAKE_ARGS ?=

# Debian packages the build, the tests and the tools need.
DEB_PACKAGES = g++ make cmake pkg-config googletest libgtest-dev libgmock-dev libbenchmark-dev libsndfile1-dev libcrypto++-dev libcairo2-dev libfreetype-dev librsvg2-dev sox locales \
               libx11-dev libxtst-dev xvfb

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps configure build test demo sanitize bench audition clean install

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

# The demo piece, played through the built plug-in by the command-line host as a DAW
# would play it: each track of the MIDI file on a factory preset of its own (track
# name=preset), the parts then mixed by sox and brought to a peak of -1 dBFS. The parts
# stay in $(BUILD)/demo-parts. The plug-in's data folder (factory presets, settings)
# goes into the build folder, not the user's.
DEMO_OUT   ?= out/demo.wav
DEMO_PARTS ?= Chords=Pad/Pad1 Bass=Bass/Bass2 Melody=Synth/SuperSaw

demo: deps
	$(MAKE) build
	@mkdir -p $(dir $(DEMO_OUT)) $(BUILD)/demo-data $(BUILD)/demo-parts
	@echo "Orvo's parameters, as a host lists them:"
	@XDG_DATA_HOME=$(abspath $(BUILD)/demo-data) $(BUILD)/tools/orvo-params
	@parts=""; for part in $(DEMO_PARTS); do \
	  track=$${part%%=*}; preset=$${part#*=}; wav=$(BUILD)/demo-parts/$$track.wav; \
	  echo "Playing the track \"$$track\" on the preset \"$$preset\""; \
	  XDG_DATA_HOME=$(abspath $(BUILD)/demo-data) $(BUILD)/tools/orvo-render render $(BUILD)/Orvo.so \
	    resources/demo/demo.mid --track "$$track" --preset "$$preset" -o $$wav || exit 1; \
	  parts="$$parts $$wav"; \
	done; \
	sox -V1 -m $$parts -b 24 $(DEMO_OUT) norm -1
	@echo "The demo piece is in $(abspath $(DEMO_OUT))"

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

# Every factory preset played on a phrase for its kind of sound, into out/audition/:
# audio, spectrograms and report.md with measurements and the presets that fail a
# check. The plug-in's data folder goes to out/audition/.data.
audition: deps
	$(MAKE) build
	tools/orvo-audition --build $(BUILD) --out out --jobs $(JOBS)

# Copies the plug-in where Linux hosts look for VST 2.4 plug-ins: ~/.vst by default,
# or the folder given as VSTDIR=...; DESTDIR, when set, is put in front of it.
VSTDIR ?= $(HOME)/.vst

install: build
	install -d "$(DESTDIR)$(VSTDIR)"
	install -m 755 $(BUILD)/Orvo.so "$(DESTDIR)$(VSTDIR)/Orvo.so"

clean:
	rm -rf build build-asan build-tsan
