# What a test that runs a suite needs under the sanitizers.
set(tidewell_sanitizer_env "")
if(TIDEWELL_SANITIZE)
    # clang 14's leak checker misreads glibc 2.36's dynamic TLS and can
    # crash at exit; without the __tls_get_addr hook it checks leaks fine.
    set(tidewell_sanitizer_env
        "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0"
        "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
elseif(TIDEWELL_TSAN)
    # Every report fails the suite (exit code 66) once it has run; what
    # Qt's own uninstrumented libraries do is suppressed, and why, in
    # tsan.supp.
    set(tidewell_sanitizer_env
        "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp:second_deadlock_stack=1")
endif()

# tidewell_tsan_support(<target>): in the ThreadSanitizer build, what a test
# program needs to start processes (tests/common/TsanClone.cpp).
function(tidewell_tsan_support target)
    if(TIDEWELL_TSAN)
        target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common/TsanClone.cpp)
    endif()
endfunction()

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
    tidewell_tsan_support(${name})
    add_test(NAME ${name} COMMAND ${name})
    # Each suite gets a home of its own, so suites running in parallel never
    # share Qt's test-mode data folders.
    set(home ${CMAKE_CURRENT_BINARY_DIR}/home-${name})
    file(MAKE_DIRECTORY ${home})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HOME=${home};${tidewell_sanitizer_env};${ARG_ENV}"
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

# tidewell_on_small_screens(<name>): the GUI suite <name> runs on a 1024 x 600
# screen at scale 1, and again as <name>_scale2 on a 1280 x 720 screen at
# scale 2 (2560 x 1440 pixels), the small screens its windows must fit.
function(tidewell_on_small_screens name)
    set(screens ${PROJECT_SOURCE_DIR}/tests/common)
    get_test_property(${name} ENVIRONMENT env)
    list(FILTER env EXCLUDE REGEX "^QT_QPA_PLATFORM=")
    set_tests_properties(${name} PROPERTIES ENVIRONMENT
        "${env};QT_QPA_PLATFORM=offscreen:configfile=${screens}/screen-1024x600.json")
    # A home of its own, as every suite has: the two may run at once.
    list(FILTER env EXCLUDE REGEX "^HOME=")
    set(home ${CMAKE_CURRENT_BINARY_DIR}/home-${name}_scale2)
    file(MAKE_DIRECTORY ${home})
    add_test(NAME ${name}_scale2 COMMAND ${name})
    get_test_property(${name} LABELS labels)
    set_tests_properties(${name}_scale2 PROPERTIES TIMEOUT 600 LABELS "${labels}" ENVIRONMENT
        "${env};HOME=${home};QT_QPA_PLATFORM=offscreen:configfile=${screens}/screen-1280x720-at-2x.json;QT_SCALE_FACTOR=2")
endfunction()
