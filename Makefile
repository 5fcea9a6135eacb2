# Set-up, build, run and test on Debian 12 (run as root so missing packages can be installed).
PACKAGES := libgtkmm-2.4-dev libxml++2.6-dev pkg-config cmake g++ make libgtest-dev libgmock-dev \
	libbenchmark-dev xvfb xauth fonts-dejavu-core clang xdotool xclip
BUILD := build
ASAN_BUILD := build-asan
FUZZ_BUILD := build-fuzz
FUZZ_SECONDS ?= 30
JOBS ?= $(shell nproc)

.PHONY: all deps build asan fuzz run test bench clean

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
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)

# Headless tests again with address and undefined-behaviour sanitizers.
asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DLUMOX_SANITIZE=ON -DLUMOX_HEADLESS_ONLY=ON
	cmake --build $(ASAN_BUILD) -j$(JOBS)

# The circuit file reader under libFuzzer for a bounded time, from the committed corpus.
fuzz: deps
	cmake -S tests/fuzz -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_BUILD) -j$(JOBS)
	mkdir -p $(FUZZ_BUILD)/corpus
	ASAN_OPTIONS=detect_leaks=1 $(FUZZ_BUILD)/fuzz_circuitfile -max_total_time=$(FUZZ_SECONDS) \
	  -timeout=10 -rss_limit_mb=2048 -dict=tests/fuzz/circuitfile.dict \
	  -artifact_prefix=$(FUZZ_BUILD)/ $(FUZZ_BUILD)/corpus tests/fuzz/corpus

run: build
	@if [ -x $(BUILD)/bin/lumox ]; then cd $(BUILD)/bin && ./lumox $(ARGS); \
	else echo "The program itself is not built yet."; fi

test: build asan fuzz
	cd $(BUILD) && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j$(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j$(JOBS) -L headless

bench: build
	@for b in $(BUILD)/bin/bench_*; do [ -x $$b ] && $$b; done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
