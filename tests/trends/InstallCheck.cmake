# cmake -DBUILD_DIR=<build> -DPREFIX=<scratch prefix> -DBINDIR=bin -DDATADIR=share
#       -DLOG_MODULE=<the log module's path from BINDIR> -DLOADER=<tst_logmodule>
#       -P InstallCheck.cmake
# Installs the build into PREFIX and checks the program, its log module and
# the desktop files there. LOADER, the suite that loads the module as the
# program does, runs from beside the installed program.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}")
endif()

set(data "${PREFIX}/${DATADIR}")
set(binary "${PREFIX}/${BINDIR}/tidewell")
set(desktop "${data}/applications/org.example.Tidewell.desktop")
set(icon "${data}/icons/hicolor/32x32/apps/tidewell.png")
set(metainfo "${data}/metainfo/org.example.Tidewell.metainfo.xml")
cmake_path(ABSOLUTE_PATH LOG_MODULE BASE_DIRECTORY "${PREFIX}/${BINDIR}" NORMALIZE
           OUTPUT_VARIABLE log_module)
foreach(f IN ITEMS "${binary}" "${log_module}" "${desktop}" "${icon}" "${metainfo}")
    if(NOT EXISTS "${f}")
        message(FATAL_ERROR "not installed: ${f}")
    endif()
endforeach()

# The program starts with Qt Widgets alone; the log module, found where the
# program looks for it, brings what the log needs.
file(READ "${log_module}" elf_magic LIMIT 4 HEX)
if(NOT elf_magic STREQUAL "7f454c46")
    message(FATAL_ERROR "the installed log module is not a shared object: ${log_module}")
endif()
set(log_libraries "libQt6(Sql|PrintSupport|Charts)\\.so")
file(STRINGS "${binary}" binary_needs REGEX "${log_libraries}")
file(STRINGS "${log_module}" module_needs REGEX "${log_libraries}")
list(LENGTH module_needs module_needs_count)
if(binary_needs OR module_needs_count LESS 3)
    message(FATAL_ERROR "the log's Qt libraries belong to the module, not the program:\n"
                        "program: ${binary_needs}\nmodule: ${module_needs}")
endif()

# Found and loaded from where the installed program looks for it.
get_filename_component(loader_name "${LOADER}" NAME)
file(COPY "${LOADER}" DESTINATION "${PREFIX}/${BINDIR}")
file(MAKE_DIRECTORY "${PREFIX}/home")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env HOME=${PREFIX}/home QT_QPA_PLATFORM=offscreen
                        "${PREFIX}/${BINDIR}/${loader_name}" loadsOnTheFirstLogCommand
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "PASS   : TestLogModule::loadsOnTheFirstLogCommand")
    message(FATAL_ERROR "the installed log module was not loaded (${rc}):\n${out}")
endif()
message(STATUS "the installed log module loads")

# The menu entry starts the installed binary by name and shows the installed icon.
file(STRINGS "${desktop}" exec_line REGEX "^Exec=")
file(STRINGS "${desktop}" icon_line REGEX "^Icon=")
if(NOT exec_line STREQUAL "Exec=tidewell" OR NOT icon_line STREQUAL "Icon=tidewell")
    message(FATAL_ERROR "desktop entry does not name the binary and icon: ${exec_line} ${icon_line}")
endif()
file(READ "${icon}" png_magic LIMIT 8 HEX)
if(NOT png_magic STREQUAL "89504e470d0a1a0a")
    message(FATAL_ERROR "the installed icon is not a PNG: ${icon}")
endif()
file(READ "${metainfo}" meta)
if(NOT meta MATCHES "<launchable type=\"desktop-id\">org.example.Tidewell.desktop</launchable>")
    message(FATAL_ERROR "the metainfo does not launch the installed desktop entry")
endif()

find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(NOT DESKTOP_FILE_VALIDATE)
    message(FATAL_ERROR "desktop-file-validate not found (Debian package desktop-file-utils)")
endif()
execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${desktop}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
# It exits 0 on hints too; any line it prints is a finding.
if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate ${desktop}:\n${out}")
endif()
message(STATUS "desktop-file-validate: ok")

find_program(APPSTREAMCLI appstreamcli)
if(APPSTREAMCLI)
    execute_process(COMMAND "${APPSTREAMCLI}" validate --no-net "${metainfo}"
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "appstreamcli validate ${metainfo}:\n${out}")
    endif()
    message(STATUS "appstreamcli validate: ok")
else()
    message(STATUS "appstreamcli not found (Debian package appstream): metainfo validation skipped")
endif()
file(REMOVE_RECURSE "${PREFIX}")
