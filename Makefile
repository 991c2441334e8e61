# The two commands of the README: `make demo` and `make test`.
# Both install what they need from Debian packages when it is missing.

BUILD   ?= build
JOBS    ?= $(shell nproc 2>/dev/null || echo 4)
DEMODIR ?= demo

# What the demo runs: the three programs and the tools; `make test` builds
# the rest (tests, benchmarks).
DEMO_TARGETS = zebur mokta tremoc initdata indcheck keyview

DEB_PACKAGES = cmake g++ make pkg-config libncurses-dev libgtest-dev libgmock-dev \
               libvterm-dev libsqlite3-dev libbenchmark-dev python3 python3-dbf \
               python3-dbfread dbview clang ninja-build
# A file or command that shows each package is present.
DEB_PROBES = /usr/bin/cmake /usr/bin/g++ /usr/bin/pkg-config /usr/include/ncursesw/curses.h \
             /usr/include/gtest/gtest.h /usr/include/vterm.h /usr/include/sqlite3.h \
             /usr/include/benchmark/benchmark.h /usr/bin/python3 /usr/bin/dbview /usr/bin/clang \
             /usr/lib/python3/dist-packages/dbf /usr/lib/python3/dist-packages/dbfread \
             /usr/bin/ninja

.PHONY: all deps configure build test demo clean

all: build

deps:
	@missing=""; for p in $(DEB_PROBES); do [ -e $$p ] || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "installing build dependencies (missing:$$missing)"; \
	  SUDO=""; [ "$$(id -u)" = 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq --no-install-recommends $(DEB_PACKAGES); \
	fi

# A new build folder is set up for Ninja, which shows one line per step; one
# set up before keeps its generator. CMake's own report is shown only when it
# fails.
configure: deps
	@if [ ! -f $(BUILD)/CMakeCache.txt ]; then \
	  echo "setting up the build in $(BUILD)"; mkdir -p $(BUILD); \
	  cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    >$(BUILD)/configure.log 2>&1 || { cat $(BUILD)/configure.log; exit 1; }; \
	fi

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Failures with their output in full; passes one line each at most (ctest's
# "Start" line of every test is left out). The status is ctest's.
test: build
	@cd $(BUILD) && { ctest --output-on-failure -j $(JOBS) --timeout 300; echo $$? >ctest.status; } \
	  | sed -u '/^ *Start  *[0-9][0-9]*: /d'; exit "$$(cat ctest.status)"

demo: configure
	@cmake --build $(BUILD) -j $(JOBS) --target $(DEMO_TARGETS)
	@tools/demo/run_demo.sh "$(BUILD)/bin" "$(DEMODIR)"

clean:
	rm -rf $(BUILD)
