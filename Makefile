# The two commands of the README: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
CLANG_FORMAT ?= clang-format-14

.PHONY: run test deps test-deps lint web host test-host test-web test-e2e test-fuzz clean

run: deps web host
	./$(BUILD)/lumenpage

test: test-deps lint web host test-host test-web test-e2e test-fuzz

deps:
	./scripts/install-deps.sh

test-deps:
	./scripts/install-deps.sh --test

# The page: oxlint's correctness rules and its import direction (shared and platform, then
# persistence, then the features, then the shell). The host: every C++ file as the committed
# .clang-format lays it out.
lint:
	npm run lint
	git ls-files -z '*.cpp' '*.h' | xargs -0 $(CLANG_FORMAT) --dry-run --Werror

web:
	npm run build

host:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DLUMENPAGE_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)

test-host:
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-web:
	npx vitest run

test-e2e:
	./tests/e2e/run.sh

test-fuzz:
	@if [ -x fuzz/run.sh ]; then ./fuzz/run.sh --smoke; fi

clean:
	rm -rf $(BUILD) dist
