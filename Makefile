# The two commands of README.md:
#   make run    installs what is missing, builds everything, starts the demo network and the robot
#   make test   installs what is missing, builds everything, runs every test
BUILD ?= build
JOBS ?= 2
BUILD_TYPE ?= RelWithDebInfo
CMAKE_FLAGS ?=

.PHONY: run test deps build clean

# The demo: onebot-sim with the demo fixture in the foreground (type as its
# users), the robot with the default script in the background.
run: build
	bash scripts/run-demo.sh $(BUILD)

test: build
	QT_QPA_PLATFORM=offscreen ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j$(JOBS)

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j$(JOBS)

deps:
	bash scripts/install-deps.sh

clean:
	rm -rf $(BUILD)
