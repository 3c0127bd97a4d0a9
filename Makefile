# The two commands of the README: `make test` and `make run`.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_GEN = -G Ninja

.PHONY: test run release asan tsan deps bench clean

deps:
	./scripts/install-deps.sh

asan: deps
	cmake -S . -B build/asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DZUKA_SANITIZE=address
	cmake --build build/asan -j $(JOBS)

TSAN_CONFIGURE = cmake -S . -B build/tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DZUKA_SANITIZE=thread

tsan: deps
	$(TSAN_CONFIGURE)
	cmake --build build/tsan -j $(JOBS) --target tsan-tests

release: deps
	cmake -S . -B build/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release
	cmake --build build/release -j $(JOBS)

# The thread checker's programs are built while the address checker's tests run, at the lowest
# priority: many of those tests wait (on other programs, on the display, on timers), and the build takes
# the time they leave, never the time they need. Its output follows theirs.
test: asan
	$(TSAN_CONFIGURE)
	@rm -f build/tsan/build.status; \
	( nice -n 19 cmake --build build/tsan -j $(JOBS) --target tsan-tests > build/tsan/build.log 2>&1; \
	  echo $$? > build/tsan/build.status ) & \
	( cd build/asan && ctest --output-on-failure -j $(JOBS) ); tests=$$?; \
	wait; cat build/tsan/build.log; \
	[ "$$tests" -eq 0 ] && [ "$$(cat build/tsan/build.status)" = 0 ]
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
