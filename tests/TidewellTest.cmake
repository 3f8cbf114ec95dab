# tidewell_add_test(<name> SOURCES <files...> [LIBS <targets...>] [ENV <VAR=value...>]
#                   [LABELS <labels...>])
# A Qt Test executable registered with CTest; GUI-free suites link only what
# they name, GUI suites link tidewell_ui. Each suite is labelled with its
# area (see tidewell_label_test) and the LABELS given.
function(tidewell_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
    qt_add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    if(TIDEWELL_TSAN)
        target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common/TsanClone.cpp)
    endif()
    add_test(NAME ${name} COMMAND ${name})
    # Each suite gets a home of its own, so suites running in parallel never
    # share Qt's test-mode data folders.
    set(home ${CMAKE_CURRENT_BINARY_DIR}/home-${name})
    file(MAKE_DIRECTORY ${home})
    set(sanitizer_env "")
    if(TIDEWELL_SANITIZE)
        # clang 14's leak checker misreads glibc 2.36's dynamic TLS and can
        # crash at exit; without the __tls_get_addr hook it checks leaks fine.
        set(sanitizer_env
            "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0"
            "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
    elseif(TIDEWELL_TSAN)
        # Every report fails the suite (exit code 66) once it has run; what
        # Qt's own uninstrumented libraries do is suppressed, and why, in
        # tsan.supp.
        set(sanitizer_env
            "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp:second_deadlock_stack=1")
    endif()
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HOME=${home};${sanitizer_env};${ARG_ENV}"
        TIMEOUT 600)
    tidewell_label_test(${name} ${ARG_LABELS})
endfunction()

# tidewell_label_test(<test> [labels...])
# Labels a test with its area, the folder under tests/ that defines it, and
# the labels given. "slow" marks a suite that takes many seconds by design
# (processes killed in rounds, writers waited for, a package built), so
# that `ctest -LE slow` is the quick loop and a plain `ctest` runs all.
function(tidewell_label_test name)
    get_filename_component(area ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set_property(TEST ${name} APPEND PROPERTY LABELS ${area} ${ARGN})
endfunction()
