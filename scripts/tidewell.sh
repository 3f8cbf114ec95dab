#!/usr/bin/env bash
# Set-up, build, run and test Tidewell on Debian 12.
#   scripts/tidewell.sh run     install what is missing, build, start the program
#   scripts/tidewell.sh test    install what is missing, build, run every test:
#                               the suites, the suites again under ASan+UBSan,
#                               and the value-rules fuzzer for a bounded time
#   scripts/tidewell.sh bench   build in release mode and run the benchmark of the
#                               real program: one table (bench/README.md; its
#                               TIDEWELL_BENCH_* variables measure one command fast)
#   scripts/tidewell.sh crash   build, then check thousands of power-cut states of the log's commands
#   scripts/tidewell.sh package build the Debian package build/package/tidewell_*.deb
#                               and check it with lintian
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

run_packages=(cmake ninja-build g++ qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins
              libqt6sql6-sqlite libsqlite3-dev qt6-charts-dev libqt6opengl6-dev fonts-liberation2
              fonts-dejavu-core)
# dpkg-shlibdeps (dpkg-dev) reads the package's library dependencies off the
# binary, CPack needs file to find the binary, and lintian checks the result.
package_packages=(dpkg-dev file lintian)
# gnumeric's ssconvert reads the exported CSV as a real spreadsheet does.
test_packages=("${run_packages[@]}" "${package_packages[@]}" clang libclang-rt-14-dev locales
               poppler-utils desktop-file-utils appstream gnumeric)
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

configure() { # dir, then extra cmake arguments
    local dir=$1; shift
    cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
}

configure_and_build() { # dir, then extra cmake arguments
    configure "$@"
    cmake --build "$1" -j "$jobs"
}

cmd_run() {
    install_missing "${run_packages[@]}"
    # Only the program: the suites, tools and benchmarks are the test command's.
    configure "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DTIDEWELL_BENCH=OFF -DBUILD_TESTING=OFF
    cmake --build "$root/build/release" -j "$jobs" --target tidewell
    exec "$root/build/release/ui/tidewell" "$@"
}

cmd_test() {
    install_missing "${test_packages[@]}"
    ensure_test_locale
    export QT_QPA_PLATFORM=offscreen

    echo "== Suites (g++, debug)"
    configure_and_build "$root/build/debug" -DCMAKE_BUILD_TYPE=Debug
    ctest --test-dir "$root/build/debug" --output-on-failure -j "$jobs"

    # The sanitizer build also runs the value-rules fuzzer as one of its tests.
    echo "== Suites under AddressSanitizer and UndefinedBehaviorSanitizer (clang), and the fuzzer"
    CC=clang CXX=clang++ configure_and_build "$root/build/sanitize" -DCMAKE_BUILD_TYPE=Debug \
        -DTIDEWELL_SANITIZE=ON -DTIDEWELL_FUZZ=ON -DTIDEWELL_BENCH=OFF \
        -DTIDEWELL_FUZZ_SECONDS="${TIDEWELL_FUZZ_SECONDS:-30}"
    ctest --test-dir "$root/build/sanitize" --output-on-failure -j "$jobs"

    echo "All tests passed."
}

cmd_crash() {
    install_missing "${test_packages[@]}"
    configure_and_build "$root/build/debug" -DCMAKE_BUILD_TYPE=Debug
    QT_QPA_PLATFORM=offscreen "$root/build/debug/tests/crash/tw_crash" run \
        --states "${TIDEWELL_CRASH_STATES:-300}" --seed "${TIDEWELL_CRASH_SEED:-1}"
}

cmd_bench() {
    install_missing "${bench_packages[@]}"
    # The machine is shared: at most 8 compile jobs.
    configure "$root/build/bench" -DCMAKE_BUILD_TYPE=Release -DTIDEWELL_BENCH=ON -DBUILD_TESTING=OFF
    cmake --build "$root/build/bench" -j "$((jobs < 8 ? jobs : 8))" --target bench_tidewell
    # The progress goes to stderr, the table to stdout.
    "$root/build/bench/bench/bench_tidewell"
}

# Debian's compiler and linker flags, with every hardening feature.
debian_flags() { (cd "$root" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"); }

cmd_package() {
    install_missing "${run_packages[@]}" "${package_packages[@]}"
    local build=$root/build/package ldflags
    ldflags=$(debian_flags LDFLAGS)
    # No suites or benchmarks: the package holds what the install rules name, laid out for /usr.
    configure "$build" -DCMAKE_BUILD_TYPE=Release -DTIDEWELL_BENCH=OFF -DBUILD_TESTING=OFF \
        -DCMAKE_INSTALL_PREFIX=/usr \
        -DCMAKE_CXX_FLAGS="$(debian_flags CPPFLAGS) $(debian_flags CXXFLAGS)" \
        -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" \
        -DCMAKE_MODULE_LINKER_FLAGS="$ldflags"
    cmake --build "$build" -j "$jobs"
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
    bench) cmd_bench ;;
    crash) cmd_crash ;;
    package) cmd_package ;;
    *) echo "usage: $0 run|test|bench|crash|package" >&2; exit 2 ;;
esac
