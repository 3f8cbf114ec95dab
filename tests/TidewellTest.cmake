# What a test that runs a suite needs under the sanitizers.
set(tidewell_sanitizer_env "")
if(TIDEWELL_SANITIZE)
    # clang 14's leak checker misreads glibc 2.36's dynamic TLS and can
    # crash at exit; without the __tls_get_addr hook it checks leaks fine.
    set(tidewell_sanitizer_env
        "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0"
        "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endif()

# tidewell_add_test(<name> SOURCES <files...> [LIBS <targets...>] [ENV <VAR=value...>])
# A Qt Test executable registered with CTest; GUI-free suites link only what
# they name, GUI suites link tidewell_ui.
function(tidewell_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENV" ${ARGN})
    qt_add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    add_test(NAME ${name} COMMAND ${name})
    # Each suite gets a home of its own, so suites running in parallel never
    # share Qt's test-mode data folders.
    set(home ${CMAKE_CURRENT_BINARY_DIR}/home-${name})
    file(MAKE_DIRECTORY ${home})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HOME=${home};${tidewell_sanitizer_env};${ARG_ENV}"
        TIMEOUT 600)
endfunction()
