# The two commands a newcomer needs: `make run` and `make test`.
SHELL := /bin/bash
BUILD := build
UI_DIST := $(BUILD)/ui
SHELL_BUILD := $(BUILD)/shell
SANITIZE_BUILD := $(BUILD)/shell-sanitize
WINDOWS_BUILD := $(BUILD)/shell-windows
FUZZ_BUILD := $(BUILD)/fuzz
APP := $(SHELL_BUILD)/corvane
# Warnings fail the build under `make test`; `make run` only shows them.
WERROR := OFF
CMAKE_FLAGS = -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_UI_DIST=$(abspath $(UI_DIST)) \
  -DCORVANE_WERROR=$(WERROR)
# Wine for the Windows tests: a prefix of our own, no window, no install prompts.
WINE_ENV := WINEPREFIX=$(abspath $(BUILD)/wine-prefix) WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
  DISPLAY=

.PHONY: run test build install package bench fuzz deps deps-test ui shell test-cpp test-cpp-windows test-unit test-e2e clean \
  test-e2e-fixtures test-e2e-scripts test-e2e-cloud test-e2e-browser test-e2e-integration test-e2e-desktop lint

run: deps build
	scripts/run-app.sh $(APP)

test: WERROR := ON
test: deps-test build
	$(MAKE) --no-print-directory lint test-cpp test-unit test-e2e

build: ui shell

# Installs under PREFIX (and DESTDIR, for staging) through CMake's install rules.
PREFIX ?= /usr/local
install: build
	cmake --install $(SHELL_BUILD) --prefix $(PREFIX) --strip

# A Debian package of the program, in build/package.
package: build
	cd $(SHELL_BUILD) && cpack -B $(abspath $(BUILD)/package)

deps:
	scripts/bootstrap.sh run

deps-test:
	scripts/bootstrap.sh test

ui:
	npx vite build --config ui/vite.config.ts --logLevel warn

shell: ui
	cmake -S shell -B $(SHELL_BUILD) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(SHELL_BUILD)

test-cpp:
	ctest --test-dir $(SHELL_BUILD) --output-on-failure
	cmake -S shell -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCORVANE_BUILD_APP=OFF -DCORVANE_SANITIZE=ON -DCORVANE_WERROR=ON >/dev/null
	cmake --build $(SANITIZE_BUILD)
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure
	$(MAKE) --no-print-directory test-cpp-windows

# The core and its tests built for Windows with mingw-w64 and run under Wine.
test-cpp-windows:
	cmake -S shell -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_TOOLCHAIN_FILE=$(abspath shell/cmake/mingw-w64.cmake) \
	  -DCORVANE_BUILD_APP=OFF -DCORVANE_WERROR=ON >/dev/null
	cmake --build $(WINDOWS_BUILD)
	@sed 's/^./not built for Windows: &/' $(WINDOWS_BUILD)/left-out-suites.txt
	$(WINE_ENV) wineboot --init
	$(WINE_ENV) wine $(WINDOWS_BUILD)/corvane_tests.exe; status=$$?; \
	  $(WINE_ENV) wineserver --wait; exit $$status

# Gates that read the code without running it; the C++ analysis needs `make shell` first.
lint:
	npx tsc --noEmit -p tsconfig.json
	npx eslint --max-warnings 0 .
	npx prettier --check --log-level warn .
	shellcheck scripts/*.sh shell/fuzz/run.sh
	scripts/lint-cpp.sh $(SHELL_BUILD)

test-unit:
	npx vitest run --config ui/vite.config.ts

# One target per E2E project; only those that need the local cloud start it, and
# test-e2e starts it once for all of them (a run reuses emulators already up).
E2E := npx vitest run --config e2e/vitest.config.ts --project
WITH_EMULATORS := scripts/emulators.sh run --

test-e2e: test-e2e-fixtures test-e2e-scripts test-e2e-cloud

test-e2e-cloud:
	$(WITH_EMULATORS) $(MAKE) --no-print-directory test-e2e-browser test-e2e-integration test-e2e-desktop

test-e2e-fixtures:
	$(E2E) fixtures

test-e2e-scripts:
	$(E2E) scripts

test-e2e-browser:
	$(WITH_EMULATORS) $(E2E) browser

test-e2e-integration:
	$(WITH_EMULATORS) $(E2E) integration

test-e2e-desktop:
	$(WITH_EMULATORS) scripts/with-display.sh $(E2E) desktop

bench: deps-test build
	scripts/emulators.sh run -- scripts/with-display.sh node scripts/bench/run.mjs

fuzz: deps-test
	cmake -S shell -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
	  -DCMAKE_CXX_COMPILER=clang++ -DCORVANE_FUZZ=ON -DCORVANE_SANITIZE=ON -DCORVANE_WERROR=ON \
	  -DCORVANE_BUILD_APP=OFF -DCORVANE_BUILD_TESTS=OFF >/dev/null
	cmake --build $(FUZZ_BUILD)
	shell/fuzz/run.sh $(FUZZ_BUILD) $${FUZZ_SECONDS:-60}

clean:
	rm -rf $(BUILD)
