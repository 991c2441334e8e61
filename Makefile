# The two commands of the README: `make demo` and `make test`.
# Both install what they need from Debian packages when it is missing.

BUILD   ?= build
JOBS    ?= $(shell nproc 2>/dev/null || echo 4)
DEMODIR ?= demo

DEB_PACKAGES = cmake g++ make pkg-config libncurses-dev libgtest-dev libgmock-dev \
               libvterm-dev libsqlite3-dev libbenchmark-dev python3 python3-dbf \
               python3-dbfread dbview clang
# A file or command that shows each package is present.
DEB_PROBES = /usr/bin/cmake /usr/bin/g++ /usr/bin/pkg-config /usr/include/ncursesw/curses.h \
             /usr/include/gtest/gtest.h /usr/include/vterm.h /usr/include/sqlite3.h \
             /usr/include/benchmark/benchmark.h /usr/bin/python3 /usr/bin/dbview /usr/bin/clang \
             /usr/lib/python3/dist-packages/dbf /usr/lib/python3/dist-packages/dbfread

.PHONY: all deps build test demo clean

all: build

deps:
	@missing=""; for p in $(DEB_PROBES); do [ -e $$p ] || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "installing build dependencies (missing:$$missing)"; \
	  SUDO=""; [ "$$(id -u)" = 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq --no-install-recommends $(DEB_PACKAGES); \
	fi

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

demo: build
	@if [ ! -d $(DEMODIR) ]; then \
	  if [ -x $(BUILD)/bin/initdata ]; then $(BUILD)/bin/initdata $(DEMODIR) --demo; fi; \
	fi
	@if [ -x $(BUILD)/bin/zebur ]; then cd $(DEMODIR) && ../$(BUILD)/bin/zebur 1; \
	else $(BUILD)/bin/keyview; fi

clean:
	rm -rf $(BUILD)
