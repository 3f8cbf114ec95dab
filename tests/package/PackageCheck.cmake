# cmake -DCPACK=<cpack> -DBUILD_DIR=<build> -DOUT=<scratch> -DVERSION=<x.y.z>
#       -DCHANGELOG=<packaging/changelog> -DBINDIR=bin
#       -DLOG_MODULE=<the log module's path from BINDIR> -P PackageCheck.cmake
# Builds tidewell_*.deb from BUILD_DIR with CPack and checks its control
# fields, its files and what they hold. Skips where the dpkg tools are missing.
cmake_minimum_required(VERSION 3.25)
foreach(tool IN ITEMS dpkg dpkg-deb dpkg-shlibdeps file)
    find_program(found_${tool} ${tool})
    if(NOT found_${tool})
        message(STATUS "SKIP: ${tool} not found (Debian packages dpkg-dev and file): "
                       "the package is not built")
        return()
    endif()
endforeach()

# run(<output variable> <command...>): the command's output; fails unless it exits 0.
function(run var)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        string(JOIN " " cmd ${ARGN})
        message(FATAL_ERROR "${cmd} failed (${rc}):\n${out}${err}")
    endif()
    set(${var} "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${OUT}")
run(out "${CPACK}" -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${OUT}")

# The package's version is the changelog's newest entry, for this program's version.
file(STRINGS "${CHANGELOG}" top LIMIT_COUNT 1)
if(NOT top MATCHES "^tidewell \\((${VERSION}-[0-9]+)\\) ")
    message(FATAL_ERROR "the changelog's newest entry is not for version ${VERSION}: ${top}")
endif()
set(deb_version "${CMAKE_MATCH_1}")
run(arch dpkg --print-architecture)
string(STRIP "${arch}" arch)
set(deb "${OUT}/tidewell_${deb_version}_${arch}.deb")
file(GLOB debs "${OUT}/*.deb")
if(NOT debs STREQUAL deb)
    message(FATAL_ERROR "expected the one package ${deb}; cpack made: ${debs}")
endif()

# --- Control fields
function(field name var)
    run(value dpkg-deb --field "${deb}" "${name}")
    string(STRIP "${value}" value)
    set(${var} "${value}" PARENT_SCOPE)
endfunction()
foreach(pair IN ITEMS "Package=tidewell" "Version=${deb_version}" "Architecture=${arch}"
                      "Section=utils" "Priority=optional")
    string(REGEX MATCH "^([^=]+)=(.*)$" _ "${pair}")
    set(name "${CMAKE_MATCH_1}")
    set(want "${CMAKE_MATCH_2}")
    field(${name} value)
    if(NOT value STREQUAL want)
        message(FATAL_ERROR "control field ${name} is \"${value}\", not \"${want}\"")
    endif()
endforeach()
field(Maintainer maintainer)
if(NOT maintainer MATCHES "^[^<]+ <[^@> ]+@[^@> ]+>$")
    message(FATAL_ERROR "control field Maintainer is not \"Name <address>\": ${maintainer}")
endif()
field(Homepage homepage)
if(NOT homepage STREQUAL "")
    message(FATAL_ERROR "control field Homepage names a web home the program has not got: ${homepage}")
endif()
field(Description description)
string(REGEX MATCH "^([^\n]+)\n(.+)$" _ "${description}")
set(summary "${CMAKE_MATCH_1}")
set(long "${CMAKE_MATCH_2}")
if(NOT summary MATCHES "swimming pools" OR NOT long MATCHES "saturation index")
    message(FATAL_ERROR "control field Description lacks its summary or its long text:\n${description}")
endif()

# The libraries linked come from dpkg-shlibdeps; the rest is loaded at run time.
field(Depends depends)
string(REGEX REPLACE " *\\([^)]*\\)" "" depends_names "${depends}")
string(REPLACE ", " ";" depends_names "${depends_names}")
foreach(p IN ITEMS libc6 libqt6core6 libqt6widgets6 libqt6sql6 libqt6charts6 libqt6printsupport6
                   libqt6sql6-sqlite qt6-qpa-plugins fonts-liberation2 fonts-dejavu-core)
    if(NOT p IN_LIST depends_names)
        message(FATAL_ERROR "control field Depends lacks ${p}: ${depends}")
    endif()
endforeach()

# --- Files: all under /usr, owned by root, with Debian's modes; nothing else.
# A file the install rules gain belongs in this list.
cmake_path(SET module NORMALIZE "${BINDIR}/${LOG_MODULE}")
set(expected
    "-rwxr-xr-x ./usr/bin/tidewell"
    "-rw-r--r-- ./usr/${module}"
    "-rw-r--r-- ./usr/share/applications/org.example.Tidewell.desktop"
    "-rw-r--r-- ./usr/share/doc/tidewell/changelog.Debian.gz"
    "-rw-r--r-- ./usr/share/doc/tidewell/copyright"
    "-rw-r--r-- ./usr/share/icons/hicolor/128x128/apps/tidewell.png"
    "-rw-r--r-- ./usr/share/icons/hicolor/16x16/apps/tidewell.png"
    "-rw-r--r-- ./usr/share/icons/hicolor/22x22/apps/tidewell.png"
    "-rw-r--r-- ./usr/share/icons/hicolor/24x24/apps/tidewell.png"
    "-rw-r--r-- ./usr/share/icons/hicolor/256x256/apps/tidewell.png"
    "-rw-r--r-- ./usr/share/icons/hicolor/32x32/apps/tidewell.png"
    "-rw-r--r-- ./usr/share/icons/hicolor/48x48/apps/tidewell.png"
    "-rw-r--r-- ./usr/share/icons/hicolor/64x64/apps/tidewell.png"
    "-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/tidewell.svg"
    "-rw-r--r-- ./usr/share/lintian/overrides/tidewell"
    "-rw-r--r-- ./usr/share/man/man1/tidewell.1.gz"
    "-rw-r--r-- ./usr/share/metainfo/org.example.Tidewell.metainfo.xml")
run(contents dpkg-deb --contents "${deb}")
string(REGEX REPLACE "\n$" "" contents "${contents}")
string(REPLACE "\n" ";" lines "${contents}")
set(files "")
foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([-dl][rwxsStT-]+) ([^ ]+) +[0-9]+ [0-9-]+ [0-9:]+ (.+)$")
        message(FATAL_ERROR "unexpected dpkg-deb --contents line: ${line}")
    endif()
    set(mode "${CMAKE_MATCH_1}")
    set(owner "${CMAKE_MATCH_2}")
    set(path "${CMAKE_MATCH_3}")
    if(NOT owner STREQUAL "root/root")
        message(FATAL_ERROR "not owned by root: ${line}")
    endif()
    if(NOT path MATCHES "^\\./usr/")
        message(FATAL_ERROR "outside /usr: ${line}")
    endif()
    if(mode MATCHES "^d")
        if(NOT mode STREQUAL "drwxr-xr-x")
            message(FATAL_ERROR "folder mode is not 755: ${line}")
        endif()
    else()
        list(APPEND files "${mode} ${path}")
    endif()
endforeach()
if(NOT files STREQUAL expected)
    string(REPLACE ";" "\n  " got "${files}")
    string(REPLACE ";" "\n  " want "${expected}")
    message(FATAL_ERROR "the package's files are\n  ${got}\nnot\n  ${want}")
endif()

# --- What the files hold
set(root "${OUT}/root")
run(out dpkg-deb -x "${deb}" "${root}")
foreach(elf IN ITEMS "usr/bin/tidewell=executable" "usr/${module}=shared object")
    string(REGEX MATCH "^([^=]+)=(.*)$" _ "${elf}")
    set(path "${CMAKE_MATCH_1}")
    set(kind "${CMAKE_MATCH_2}")
    run(described file -b "${root}/${path}")
    string(STRIP "${described}" described)
    if(NOT described MATCHES "^ELF .*${kind}.*, stripped$")
        message(FATAL_ERROR "${path} is not a stripped ELF ${kind}: ${described}")
    endif()
endforeach()
foreach(gz IN ITEMS usr/share/man/man1/tidewell.1.gz usr/share/doc/tidewell/changelog.Debian.gz)
    # gzip -9n: deflate, no file name, no time stamp, maximum compression.
    file(READ "${root}/${gz}" header LIMIT 10 HEX)
    if(NOT header MATCHES "^1f8b08000000000002")
        message(FATAL_ERROR "${gz} is not compressed as gzip -9n does: ${header}")
    endif()
endforeach()
run(manual gzip -dc "${root}/usr/share/man/man1/tidewell.1.gz")
if(NOT manual MATCHES "^\\.TH TIDEWELL 1 \"[0-9-]+\" \"Tidewell ${VERSION}\""
   OR NOT manual MATCHES "\\.SH FILES\n.*Tidewell/Tidewell/tidewell\\\\-log\\.sqlite"
   OR NOT manual MATCHES "\\.SH ENVIRONMENT\n.*XDG_DATA_HOME")
    message(FATAL_ERROR "the manual page lacks its title for ${VERSION}, the log's file or its environment")
endif()
file(READ "${root}/usr/share/metainfo/org.example.Tidewell.metainfo.xml" meta)
if(NOT meta MATCHES "<release version=\"${VERSION}\" date=\"[0-9]+-[0-9]+-[0-9]+\"")
    message(FATAL_ERROR "the metainfo has no release entry for ${VERSION}")
endif()
file(READ "${root}/usr/share/doc/tidewell/copyright" copyright)
if(NOT copyright MATCHES "^Format: [^\n]+\n" OR NOT copyright MATCHES "\nFiles: \\*\nCopyright: ")
    message(FATAL_ERROR "the copyright file is not in the machine-readable format")
endif()

# --- lintian: no error and no warning that is not overridden with its reason
find_program(LINTIAN lintian)
if(LINTIAN)
    run(out "${LINTIAN}" --fail-on error,warning "${deb}")
    message(STATUS "lintian: no errors, no warnings")
else()
    message(STATUS "lintian not found (Debian package lintian): the package is not linted")
endif()
file(REMOVE_RECURSE "${OUT}")
message(STATUS "package ${deb_version}: control fields, files and contents as expected")
