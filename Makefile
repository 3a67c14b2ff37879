# Orvo: build, test and demo. `make demo` and `make test` install what is missing first.

BUILD      ?= build
JOBS       ?= 2
CMAKE_ARGS ?=

# Debian packages the build, the tests and the tools need.
DEB_PACKAGES = g++ make cmake pkg-config googletest libgtest-dev libgmock-dev libbenchmark-dev libsndfile1-dev libcrypto++-dev \
               libcairo2-dev libfreetype-dev librsvg2-dev sox locales clang libclang-rt-dev libx11-dev libxtst-dev libxfixes-dev xvfb xauth

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps configure build test demo sanitize bench audition clean install fuzz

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
# stay in $(BUILD)/demo-parts. Then pictures of the editor, drawn by the plug-in with a
# preset loaded and a chord held: light, dark, cropped, and with a modulation panel of
# two slots open, at DEMO_SCALE pixels per unit. The plug-in's data folder (factory
# presets, settings) goes into the build folder, not the user's.
DEMO_OUT   ?= out/demo.wav
DEMO_PARTS ?= Chords=Pad/Pad1 Bass=Bass/Bass2 Melody=Synth/SuperSaw
DEMO_SHOTS ?= out
DEMO_SCALE ?= 2
DEMO_SHOT  = XDG_DATA_HOME=$(abspath $(BUILD)/demo-data) $(BUILD)/tools/orvo-render shot $(BUILD)/Orvo.so \
             --preset Pad/Pad1 --notes 48,55,60,64 --scale $(DEMO_SCALE)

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
	@mkdir -p $(DEMO_SHOTS)
	@echo "Drawing the editor with the preset \"Pad/Pad1\" and a chord held"
	@$(DEMO_SHOT) --theme light -o $(DEMO_SHOTS)/editor-light.png
	@$(DEMO_SHOT) --theme dark -o $(DEMO_SHOTS)/editor-dark.png
	@$(DEMO_SHOT) --theme light --crop -o $(DEMO_SHOTS)/editor-cropped.png
	@echo "Drawing the editor with the modulation panel of Osc1Pitch open: LFO1 and Velocity"
	@$(DEMO_SHOT) --theme dark --assign Osc1Pitch=LFO1,Velocity -o $(DEMO_SHOTS)/editor-modulation.png
	@echo "The editor's pictures are $(abspath $(DEMO_SHOTS))/editor-light.png, editor-dark.png, editor-cropped.png" \
	  "and editor-modulation.png"

# The test suites under AddressSanitizer with UndefinedBehaviorSanitizer, then
# under ThreadSanitizer, each in a build folder of its own. -O1 with line tables only
# is what the sanitizers are meant to run with, and compiles in half the time of
# -O2 -g; reports still name files and lines.
SANITIZE_FLAGS = -O1 -g1 -DNDEBUG
# Suites whose code runs on one thread only (readers, DSP units, file formats): the
# address sanitizer run covers them, and ThreadSanitizer, which finds nothing there,
# would only double their time.
TSAN_SKIP = ^(library|menu|midi|oscillator|oversampling|presets|smoothing|fuzz_replay_.*)$$
SANITIZE_ARGS  = -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$(SANITIZE_FLAGS)" \
                 -DCMAKE_C_FLAGS_RELWITHDEBINFO="$(SANITIZE_FLAGS)"

sanitize: deps
	$(MAKE) build BUILD=build-asan CMAKE_ARGS='-DORVO_SANITIZER=address $(SANITIZE_ARGS)'
	ctest --test-dir build-asan --output-on-failure
	$(MAKE) build BUILD=build-tsan CMAKE_ARGS='-DORVO_SANITIZER=thread $(SANITIZE_ARGS)'
	ctest --test-dir build-tsan --output-on-failure -E '$(TSAN_SKIP)'

# The libFuzzer programs of tests/fuzz, built with clang in $(FUZZ_BUILD) and run one
# after another for FUZZ_SECONDS each (FUZZERS="settings midi_file" picks some). Each
# grows its corpus in $(FUZZ_BUILD)/corpus/<name> from the seeds in tests/fuzz/corpus;
# a crash leaves its input in $(FUZZ_BUILD)/crashes/<name>/ and the run goes on with
# the next fuzzer; the log of each is $(FUZZ_BUILD)/<name>.log. Runs at the lowest
# priority.
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZERS      ?= state_chunk preset_file preset_text settings midi_file dispatcher

fuzz: deps
	@[ -f $(FUZZ_BUILD)/CMakeCache.txt ] || CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) \
	  -DORVO_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target $(addprefix fuzz_,$(FUZZERS))
	@mkdir -p $(FUZZ_BUILD)/home
	@failed=""; for f in $(FUZZERS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$f $(FUZZ_BUILD)/crashes/$$f; \
	  echo "Fuzzing $$f for $(FUZZ_SECONDS) s (log: $(FUZZ_BUILD)/$$f.log)"; \
	  XDG_DATA_HOME=$(abspath $(FUZZ_BUILD)/home) HOME=$(abspath $(FUZZ_BUILD)/home) \
	    nice -n 19 $(FUZZ_BUILD)/tests/fuzz/fuzz_$$f -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=$(abspath $(FUZZ_BUILD)/crashes/$$f)/ \
	    $(FUZZ_BUILD)/corpus/$$f tests/fuzz/corpus/$$f > $(FUZZ_BUILD)/$$f.log 2>&1 || failed="$$failed $$f"; \
	  grep -E "^#[0-9]+.*(DONE|pulse)|stat::number_of_executed_units|cov:" $(FUZZ_BUILD)/$$f.log | tail -2; \
	done; \
	if [ -n "$$failed" ]; then echo "Findings in:$$failed (inputs in $(FUZZ_BUILD)/crashes/)"; exit 1; fi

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
	rm -rf build build-asan build-tsan build-fuzz
