# Set-up, build, run and test on Debian 12 (run as root so missing packages can be installed).
PACKAGES := libgtkmm-2.4-dev libxml++2.6-dev pkg-config cmake g++ make libgtest-dev libgmock-dev \
	libbenchmark-dev xvfb xauth fonts-dejavu-core clang xdotool xclip ninja-build
BUILD := build
ASAN_BUILD := build-asan
FUZZ_BUILD := build-fuzz
TSAN_BUILD := build-tsan
FUZZ_SECONDS ?= 30
JOBS ?= $(shell nproc)
# Ninja keeps every core busy: a library's objects do not wait for the archive of the one below.
# A build folder made by another generator is configured afresh.
configure = @if [ -f $(1)/CMakeCache.txt ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' $(1)/CMakeCache.txt; \
	  then rm -rf $(1)/CMakeCache.txt $(1)/CMakeFiles; fi; \
	  echo cmake -S $(2) -B $(1) -G Ninja $(3); cmake -S $(2) -B $(1) -G Ninja $(3)

.PHONY: all deps build asan fuzz tsan run test bench clean

all: build

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  export DEBIAN_FRONTEND=noninteractive; apt-get update && apt-get install -y $$missing; \
	fi

build: deps
	$(call configure,$(BUILD),.,-DCMAKE_BUILD_TYPE=RelWithDebInfo)
	cmake --build $(BUILD) -j$(JOBS)

# Headless tests again with address and undefined-behaviour sanitizers.
asan: deps
	$(call configure,$(ASAN_BUILD),.,-DCMAKE_BUILD_TYPE=Debug -DLUMOX_SANITIZE=ON -DLUMOX_HEADLESS_ONLY=ON)
	cmake --build $(ASAN_BUILD) -j$(JOBS)

# The circuit file reader under libFuzzer for a bounded time, from the committed corpus.
fuzz: deps
	$(call configure,$(FUZZ_BUILD),tests/fuzz,-DCMAKE_CXX_COMPILER=clang++)
	cmake --build $(FUZZ_BUILD) -j$(JOBS)
	mkdir -p $(FUZZ_BUILD)/corpus
	ASAN_OPTIONS=detect_leaks=1 $(FUZZ_BUILD)/fuzz_circuitfile -max_total_time=$(FUZZ_SECONDS) \
	  -timeout=10 -rss_limit_mb=2048 -dict=tests/fuzz/circuitfile.dict \
	  -artifact_prefix=$(FUZZ_BUILD)/ $(FUZZ_BUILD)/corpus tests/fuzz/corpus

# The I/O board tests, the only ones with a second thread, under the thread sanitizer.
TSAN_TESTS := iow_iowarrior_test iow_iowfactory_test iow_iowcomponent_test
tsan: deps
	$(call configure,$(TSAN_BUILD),.,-DCMAKE_BUILD_TYPE=Debug -DLUMOX_HEADLESS_ONLY=ON \
	  -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread)
	cmake --build $(TSAN_BUILD) -j$(JOBS) --target $(TSAN_TESTS)
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -R '^iow_'

# Only the program and its data folder: the tests are built by "make test". The program finds
# its data folder from where it lies, so it runs in the folder make was called in, and ARGS
# are taken from there.
run: deps
	$(call configure,$(BUILD),.,-DCMAKE_BUILD_TYPE=RelWithDebInfo)
	cmake --build $(BUILD) -j$(JOBS) --target lumox lumox_data
	@if [ -x $(BUILD)/bin/lumox ]; then $(abspath $(BUILD))/bin/lumox $(ARGS); \
	else echo "The program itself is not built yet."; fi

test: build asan fuzz
	cd $(BUILD) && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j$(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j$(JOBS) -L headless

# iverilog lets bench_engine time vvp on the same netlists.
bench: build
	@dpkg-query -W -f='$${Status}' iverilog 2>/dev/null | grep -q "install ok installed" || \
	  (export DEBIAN_FRONTEND=noninteractive; apt-get update && apt-get install -y iverilog)
	@for b in $(BUILD)/bin/bench_*; do [ -x $$b ] && $$b; done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(TSAN_BUILD)
