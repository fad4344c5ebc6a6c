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
        PROPERTIES
            LABELS "${T_LABEL}"
            TIMEOUT 120
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home/config;KELVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
