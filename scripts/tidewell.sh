#!/usr/bin/env bash
# Set-up, build, run and test Tidewell on Debian 12.
#   scripts/tidewell.sh run     install what is missing, build, start the program
#   scripts/tidewell.sh test    install what is missing, build, run every test:
#                               the suites, the suites again under ASan+UBSan
#                               with the value-rules fuzzer for a bounded time,
#                               and the suites under ThreadSanitizer
#   scripts/tidewell.sh tsan    the suites under ThreadSanitizer alone
#   scripts/tidewell.sh bench   build in release mode and run the benchmark of the
#                               real program: one table (bench/README.md; its
#                               TIDEWELL_BENCH_* variables measure one command fast)
#   scripts/tidewell.sh crash   build, then check thousands of power-cut states of the log's commands
#   scripts/tidewell.sh package build the Debian package build/package/tidewell_*.deb
#                               and check it with lintian
# Each build is a preset of CMakePresets.json, in build/<preset>.
# TIDEWELL_JOBS caps the parallel jobs (all processors by default).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${TIDEWELL_JOBS:-$(nproc 2>/dev/null || echo 2)}

run_packages=(cmake ninja-build g++ qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins
              libqt6sql6-sqlite libsqlite3-dev qt6-charts-dev libqt6opengl6-dev fonts-liberation2
              fonts-dejavu-core)
# dpkg-shlibdeps (dpkg-dev) reads the package's library dependencies off the
# binary, CPack needs file to find the binary, and lintian checks the result.
package_packages=(dpkg-dev file lintian)
# llvm brings llvm-symbolizer, which names the functions in a sanitizer's
# report: the ThreadSanitizer suppressions match those names. gnumeric's
# ssconvert reads the exported CSV as a real spreadsheet does.
test_packages=("${run_packages[@]}" "${package_packages[@]}" clang libclang-rt-14-dev llvm locales
               poppler-utils desktop-file-utils appstream gnumeric librsvg2-bin)
# The sqlite3 tool gives some of the benchmark's floors; Xvfb its start-up
# on an X server.
bench_packages=("${run_packages[@]}" sqlite3 xvfb)

# Root runs the command itself, anyone else through sudo; without sudo it
# says what to do instead, and stops.
as_root() {
    if [[ $(id -u) -eq 0 ]]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        echo "tidewell.sh: this step needs root, and sudo is not installed:" >&2
        echo "  $*" >&2
        echo "Run it as root (for instance after su -), or run this command as root, or install" >&2
        echo "sudo (as root: apt-get install sudo) and add yourself to the sudo group." >&2
        return 1
    fi
}

install_missing() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    if ((${#missing[@]})); then
        if [[ $(id -u) -ne 0 ]] && ! command -v sudo >/dev/null 2>&1; then
            echo "tidewell.sh: these Debian packages are missing: ${missing[*]}" >&2
            echo "Installing them needs root, and sudo is not installed. Either install them as root:" >&2
            echo "  apt-get install --no-install-recommends ${missing[*]}" >&2
            echo "and run this command again, or run this command as root, or install sudo (as" >&2
            echo "root: apt-get install sudo) and add yourself to the sudo group." >&2
            return 1
        fi
        echo "Installing: ${missing[*]}"
        as_root apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# The locale tests prove the number rules ignore a comma-decimal locale.
ensure_test_locale() {
    if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
        echo "Generating the de_DE.UTF-8 locale for the locale tests"
        as_root localedef -i de_DE -f UTF-8 de_DE.UTF-8
    fi
}

configure() { # preset, then extra cmake arguments
    local preset=$1; shift
    (cd "$root" && cmake --preset "$preset" "$@" >/dev/null)
}

configure_and_build() { # preset, then extra cmake arguments
    configure "$@"
    (cd "$root" && cmake --build --preset "$1" -j "$jobs")
}

run_suites() { # preset
    (cd "$root" && ctest --preset "$1" -j "$jobs")
}

cmd_run() {
    install_missing "${run_packages[@]}"
    # Only the program: the suites, tools and benchmarks are the test command's.
    configure_and_build release
    exec "$root/build/release/ui/tidewell" "$@"
}

tsan_suites() {
    echo "== Suites under ThreadSanitizer (clang)"
    configure_and_build tsan
    run_suites tsan
}

cmd_test() {
    install_missing "${test_packages[@]}"
    ensure_test_locale

    echo "== Suites (g++, debug)"
    configure_and_build debug
    run_suites debug

    # The sanitizer build also runs the value-rules fuzzer as one of its tests.
    echo "== Suites under AddressSanitizer and UndefinedBehaviorSanitizer (clang), and the fuzzer"
    configure_and_build sanitize -DTIDEWELL_FUZZ_SECONDS="${TIDEWELL_FUZZ_SECONDS:-30}"
    run_suites sanitize

    tsan_suites
    echo "All tests passed."
}

cmd_tsan() {
    install_missing "${test_packages[@]}"
    ensure_test_locale
    tsan_suites
    echo "All tests passed under ThreadSanitizer."
}

cmd_crash() {
    install_missing "${test_packages[@]}"
    configure_and_build debug
    QT_QPA_PLATFORM=offscreen "$root/build/debug/tests/crash/tw_crash" run \
        --states "${TIDEWELL_CRASH_STATES:-300}" --seed "${TIDEWELL_CRASH_SEED:-1}"
}

cmd_bench() {
    install_missing "${bench_packages[@]}"
    configure bench -DBUILD_TESTING=OFF
    # The machine is shared: at most 8 compile jobs.
    (cd "$root" && cmake --build --preset bench -j "$((jobs < 8 ? jobs : 8))" --target bench_tidewell)
    # The progress goes to stderr, the table to stdout.
    "$root/build/bench/bench/bench_tidewell"
}

# Debian's compiler and linker flags, with every hardening feature.
debian_flags() { (cd "$root" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"); }

# The package preset names Debian 12's hardening flags; should this Debian's
# dpkg-buildflags give others, the package would be built without them.
check_package_flags() { # build dir
    local cache=$1/CMakeCache.txt ldflags want
    ldflags=$(debian_flags LDFLAGS)
    for want in "CMAKE_CXX_FLAGS:STRING=$(debian_flags CPPFLAGS) $(debian_flags CXXFLAGS)" \
                "CMAKE_EXE_LINKER_FLAGS:STRING=$ldflags" "CMAKE_SHARED_LINKER_FLAGS:STRING=$ldflags" \
                "CMAKE_MODULE_LINKER_FLAGS:STRING=$ldflags"; do
        if ! grep -qxF -- "$want" "$cache"; then
            echo "The package preset in CMakePresets.json is not what dpkg-buildflags gives: $want" >&2
            exit 1
        fi
    done
}

cmd_package() {
    install_missing "${run_packages[@]}" "${package_packages[@]}"
    local build=$root/build/package
    # No suites or benchmarks: the package holds what the install rules name, laid out for /usr.
    configure package
    check_package_flags "$build"
    (cd "$root" && cmake --build --preset package -j "$jobs")
    rm -f "$build"/tidewell_*.deb
    cpack -G DEB --config "$build/CPackConfig.cmake" -B "$build"
    local deb
    deb=$(ls "$build"/tidewell_*.deb)
    lintian --info --fail-on error,warning "$deb"
    echo "Package: $deb"
}

case ${1:-} in
    run) shift; cmd_run "$@" ;;
    test) cmd_test ;;
    tsan) cmd_tsan ;;
    bench) cmd_bench ;;
    crash) cmd_crash ;;
    package) cmd_package ;;
    *) echo "usage: $0 run|test|tsan|bench|crash|package" >&2; exit 2 ;;
esac
