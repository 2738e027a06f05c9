# The two commands a newcomer needs: `make run` and `make test`.
SHELL := /bin/bash
BUILD := build
UI_DIST := $(BUILD)/ui
SHELL_BUILD := $(BUILD)/shell
SANITIZE_BUILD := $(BUILD)/shell-sanitize
APP := $(SHELL_BUILD)/corvane
CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_UI_DIST=$(abspath $(UI_DIST))

.PHONY: run test build bench fuzz deps deps-test ui shell test-cpp test-unit test-e2e clean \
  test-e2e-fixtures test-e2e-scripts test-e2e-cloud test-e2e-browser test-e2e-integration test-e2e-desktop

run: deps build
	scripts/run-app.sh $(APP)

test: deps-test build
	$(MAKE) --no-print-directory test-cpp test-unit test-e2e

build: ui shell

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
	  -DCORVANE_BUILD_APP=OFF -DCORVANE_SANITIZE=ON >/dev/null
	cmake --build $(SANITIZE_BUILD)
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure

test-unit:
	npx tsc -p tsconfig.json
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
	shell/fuzz/run.sh $${FUZZ_SECONDS:-60}

clean:
	rm -rf $(BUILD)
