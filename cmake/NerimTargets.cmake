# Helpers shared by every folder: warnings on our own code, tests, benchmarks.

function(nerim_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# The engine and what it shares with the stand-ins also refuse shadowed names and silent
# narrowing: a narrowing that the wire format itself asks for is written as a cast. clang's
# -Wconversion also takes in signedness, which g++'s leaves alone: both builds check the same.
function(nerim_engine_warnings target)
    nerim_warnings(${target})
    target_compile_options(${target} PRIVATE -Wshadow -Wconversion
        $<$<CXX_COMPILER_ID:Clang>:-Wno-sign-conversion>)
endfunction()

# nerim_add_test(NAME SOURCES file... [LIBS lib...] [LABELS label...] [TIMEOUT s])
# One GoogleTest executable; its cases are discovered when ctest runs.
function(nerim_add_test name)
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    add_executable(${name} ${T_SOURCES})
    nerim_warnings(${name})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
    target_compile_definitions(${name} PRIVATE
        NERIM_SOURCE_DIR="${CMAKE_SOURCE_DIR}" NERIM_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
    # The user's data (the module book, backups) of the programs a test starts stays in the
    # build tree, one folder per test program; tests that look at it set their own.
    set(props TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;NERIM_DATA_DIR=${CMAKE_SOURCE_DIR}/data;XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-data/${name}")
    if(T_LABELS)
        list(APPEND props LABELS "${T_LABELS}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${props})
endfunction()
