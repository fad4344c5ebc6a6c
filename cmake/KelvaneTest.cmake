include(GoogleTest)

# kelvane_add_test(NAME LABEL label SOURCES a.cpp ... LIBS lib ... [QT_MAIN])
#
# One GoogleTest executable whose tests carry the CTest label of their area,
# so `ctest -L label` runs one subsystem. Test binaries live in tests/, not in
# the program folder. QT_MAIN links a main() that builds a QApplication on the
# offscreen platform (needed when tests create widgets or use an event loop).
function(kelvane_add_test name)
    cmake_parse_arguments(T "QT_MAIN" "LABEL" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
    if(T_QT_MAIN)
        target_link_libraries(${name} PRIVATE kelvane_qt_test_main)
    else()
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    set_target_properties(${name} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        TEST_LIST ${name}_TESTS
        PROPERTIES LABELS "${T_LABEL}" TIMEOUT 120)
    # The environment goes through an include file of our own: a list given
    # to gtest_discover_tests' PROPERTIES is split at its semicolons and only
    # its first entry would reach the tests. Tests never see the user's own
    # configuration folder.
    set(env_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_env.cmake)
    file(WRITE ${env_file}
        "foreach(t IN LISTS ${name}_TESTS)\n"
        "  set_tests_properties(\"\${t}\" PROPERTIES ENVIRONMENT \"QT_QPA_PLATFORM=offscreen;"
        "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home/config;"
        "KELVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR}\")\n"
        "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_file})
endfunction()

# kelvane_add_fuzzer(NAME SOURCES a.cpp ... LIBS lib ...)
#
# A libFuzzer target, built only when KELVANE_FUZZ is on (clang). The name
# must start with "fuzz_": scripts/run-fuzzers.sh finds targets by it. Seed
# inputs go in fuzz/<name>/ beside the sources, when there are any.
function(kelvane_add_fuzzer name)
    if(NOT KELVANE_FUZZ)
        return()
    endif()
    cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    set_property(GLOBAL APPEND PROPERTY KELVANE_FUZZERS "${name}|${CMAKE_CURRENT_SOURCE_DIR}")
endfunction()
