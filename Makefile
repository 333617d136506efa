# The two commands of the README: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
CLANG_FORMAT ?= clang-format-14

.PHONY: run test deps test-deps lint web host test-host test-web test-e2e test-fuzz clean

# Each target names what it needs, so `make -j` runs nothing before its builds.
run: host
	./$(BUILD)/lumenpage

test: lint test-host test-web test-e2e test-fuzz

deps:
	./scripts/install-deps.sh

# after deps, so that two apt-get runs never meet
test-deps: deps
	./scripts/install-deps.sh --test

# The page, the tests, the benches and the scripts: oxlint's correctness rules, and the page's
# import direction (shared, then platform, then persistence, then the features, then the shell).
# The host: every C++ file as the committed .clang-format lays it out.
lint: test-deps
	npm run lint
	git ls-files -z '*.cpp' '*.h' | xargs -0 $(CLANG_FORMAT) --dry-run --Werror

web: deps
	npm run build

# the host embeds the built page
host: web
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DLUMENPAGE_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)

test-host: host test-deps
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-web: deps
	npx vitest run

test-e2e: host test-deps
	./tests/e2e/run.sh

# seeded from the host tests' own program
test-fuzz: host test-deps
	@if [ -x fuzz/run.sh ]; then ./fuzz/run.sh --smoke; fi

clean:
	rm -rf $(BUILD) dist
