# The two commands of README.md:
#   make run    installs what is missing, builds everything, starts what exists of the robot
#   make test   installs what is missing, builds everything, runs every test
BUILD ?= build
JOBS ?= 2
BUILD_TYPE ?= RelWithDebInfo
CMAKE_FLAGS ?=

.PHONY: run test deps build clean

run: build
	$(BUILD)/bin/Kelvane
	@echo "Wordloom on a sample sentence:"
	@echo "您好，我想预约明天下午三点去北京市海淀区的门店，电话是010-12345678。" | $(BUILD)/bin/wordloom --tags

test: build
	QT_QPA_PLATFORM=offscreen ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j$(JOBS)

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j$(JOBS)

deps:
	bash scripts/install-deps.sh

clean:
	rm -rf $(BUILD)
