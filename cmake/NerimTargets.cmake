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

# What a test's own code and the libraries compiled for tests share: warnings and where the
# tests find the source tree and our programs.
function(nerim_test_flags target)
    nerim_warnings(${target})
    target_compile_definitions(${target} PRIVATE
        NERIM_SOURCE_DIR="${CMAKE_SOURCE_DIR}" NERIM_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
endfunction()

# gtest's TempDir() for this build tree alone, short enough for socket paths: two checkouts
# testing at once on one machine never share a test's folder.
string(MD5 nerim_tree "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${nerim_tree}" 0 8 nerim_tree)
set(NERIM_TEST_TMPDIR "/tmp/nerim-tests-${nerim_tree}")
file(MAKE_DIRECTORY ${NERIM_TEST_TMPDIR})

# nerim_add_test(NAME SOURCES file... [LIBS lib...] [LABELS label...] [TIMEOUT s]
#                [PCH_FROM target | NO_PCH])
# One GoogleTest executable; its cases are discovered when ctest runs. PCH_FROM names a
# target of the same flags whose precompiled headers this one uses (by default
# nerim_test_headers, the GoogleTest headers at the engine's flags); NO_PCH for a test whose
# flags fit no donor.
function(nerim_add_test name)
    cmake_parse_arguments(T "NO_PCH" "TIMEOUT;PCH_FROM;COST" "SOURCES;LIBS;LABELS" ${ARGN})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    add_executable(${name} ${T_SOURCES})
    nerim_test_flags(${name})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
    if(NOT T_PCH_FROM AND NOT T_NO_PCH)
        set(T_PCH_FROM nerim_test_headers)
    endif()
    if(T_PCH_FROM)
        set_target_properties(${name} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${T_PCH_FROM})
    endif()
    # The cases run through env: an ENVIRONMENT property of more than one variable does not
    # survive the discovery of the cases. The user's data (the module book, backups) of the
    # programs a test starts stays in the build tree, one folder per test program; tests
    # that look at it set their own.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
        "/usr/bin/env;QT_QPA_PLATFORM=offscreen;NERIM_DATA_DIR=${CMAKE_SOURCE_DIR}/data;XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-data/${name};TEST_TMPDIR=${NERIM_TEST_TMPDIR}")
    set(props TIMEOUT ${T_TIMEOUT})
    if(T_LABELS)
        list(APPEND props LABELS "${T_LABELS}")
    endif()
    # A fresh tree has no timings for ctest to order by, and it starts the cases in number
    # order: the longest ones, given a cost (about their seconds), start first instead of
    # running alone at the end.
    if(T_COST)
        list(APPEND props COST ${T_COST})
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${props})
endfunction()
