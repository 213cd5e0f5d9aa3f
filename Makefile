# The two commands of the README: `make run` and `make test`.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: setup configure build test run bench clean configure-sanitize test-sanitize fuzz

setup:
	@scripts/setup

configure: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# The whole suite built with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, in a build folder of its own. The same build
# makes the fuzz targets.
SANITIZE_DIR ?= build-sanitize
SANITIZE_ENV := ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0

configure-sanitize: setup
	@CC=clang CXX=clang++ cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DORVIK_SANITIZE=ON >/dev/null

test-sanitize: configure-sanitize
	@cmake --build $(SANITIZE_DIR) -j $(JOBS)
	@$(SANITIZE_ENV) ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j $(JOBS)

# Every fuzz target for FUZZ_SECONDS on its seed corpus (CI: 10 seconds each).
FUZZ_SECONDS ?= 10
fuzz: configure-sanitize
	@cmake --build $(SANITIZE_DIR) -j $(JOBS) --target orvik_fuzz_targets
	@fuzz/run $(SANITIZE_DIR)/fuzz $(FUZZ_SECONDS)

RUN_HOME ?= $(CURDIR)/$(BUILD_DIR)/run-home
CLIENT := $(BUILD_DIR)/src/app/ui/orvik-client

# Starts the stand-in courier server with demo data on a free loopback port,
# points the client's orvik.ini at it (print runs go to one PDF in the
# viewer: print_preview = 1), and starts the client on its own
# program folder under the build tree. Without a display the client runs
# under Xvfb and saves a picture of the main window instead.
run: build
	@mkdir -p $(RUN_HOME)
	@python3 devserver/demo.py start --home $(RUN_HOME) --print-preview --seed-settlements 230 --seed-waiting 2100
	@status=0; \
	if [ -n "$$DISPLAY" ] || [ -n "$$WAYLAND_DISPLAY" ]; then \
		ORVIK_HOME=$(RUN_HOME) $(CLIENT) || status=$$?; \
	else \
		ORVIK_HOME=$(RUN_HOME) ORVIK_SCREENSHOT=$(RUN_HOME)/screenshot.png \
			xvfb-run -a -s "-screen 0 1280x800x24" $(CLIENT) || status=$$?; \
		echo "No display: the main window was saved as $(RUN_HOME)/screenshot.png"; \
	fi; \
	python3 devserver/demo.py stop --home $(RUN_HOME); exit $$status

bench: build
	@for b in $(BUILD_DIR)/bench/orvik_bench_*; do echo "== $$b"; $$b || exit 1; done

clean:
	@rm -rf $(BUILD_DIR) $(SANITIZE_DIR)
