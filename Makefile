# The two commands of the README: `make test` and `make run`.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_GEN = -G Ninja

.PHONY: test run release asan tsan deps bench clean

deps:
	./scripts/install-deps.sh

asan: deps
	cmake -S . -B build/asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DZUKA_SANITIZE=address
	cmake --build build/asan -j $(JOBS)

tsan: deps
	cmake -S . -B build/tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DZUKA_SANITIZE=thread
	cmake --build build/tsan -j $(JOBS) --target tsan-tests

release: deps
	cmake -S . -B build/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release
	cmake --build build/release -j $(JOBS)

test: asan tsan
	cd build/asan && ctest --output-on-failure -j $(JOBS)
	cd build/tsan && ctest --output-on-failure -j $(JOBS) -L threads

run: release
	@if [ -x build/release/zuka/zuka ]; then \
		build/release/zuka/zuka zuka/res/sample.txt; \
	else \
		echo "zuka: the editor itself is not built yet; the libraries and their tests were built in build/release."; \
	fi

bench: release
	./bench/run.sh build/release

clean:
	rm -rf build
