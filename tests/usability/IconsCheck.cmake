# cmake -DBUILD_DIR=<build> -DPREFIX=<scratch prefix> -DDATADIR=share -DSOURCE=<source tree>
#       -P IconsCheck.cmake
# Installs the build into PREFIX and checks the launcher icons there: every
# usual size in the hicolor theme as a PNG of that size, the SVG, the 32 x 32
# one still the window icon, and the desktop files that name the icon valid.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}")
endif()
set(icons "${PREFIX}/${DATADIR}/icons/hicolor")

foreach(size IN ITEMS 16 22 24 32 48 64 128 256)
    set(png "${icons}/${size}x${size}/apps/tidewell.png")
    if(NOT EXISTS "${png}")
        message(FATAL_ERROR "not installed: ${png}")
    endif()
    # The PNG signature, then the IHDR chunk: width and height, 8-bit colour.
    file(READ "${png}" head LIMIT 26 HEX)
    string(SUBSTRING "${head}" 0 16 signature)
    string(SUBSTRING "${head}" 32 16 dimensions)
    math(EXPR want_hex "${size}" OUTPUT_FORMAT HEXADECIMAL)
    string(REPLACE "0x" "" want_hex "${want_hex}")
    string(LENGTH "${want_hex}" digits)
    math(EXPR pad "8 - ${digits}")
    string(REPEAT "0" ${pad} zeros)
    set(side "${zeros}${want_hex}")
    if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT dimensions STREQUAL "${side}${side}")
        message(FATAL_ERROR "${png} is not a ${size} x ${size} PNG (${head})")
    endif()
endforeach()
file(READ "${SOURCE}/resources/icon.png" window_icon HEX)
file(READ "${icons}/32x32/apps/tidewell.png" installed_32 HEX)
if(NOT window_icon STREQUAL installed_32)
    message(FATAL_ERROR "the 32 x 32 launcher icon is not the window icon")
endif()

set(svg "${icons}/scalable/apps/tidewell.svg")
if(NOT EXISTS "${svg}")
    message(FATAL_ERROR "not installed: ${svg}")
endif()
file(READ "${svg}" svg_text)
if(NOT svg_text MATCHES "^<\\?xml [^>]*\\?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"[^>]* viewBox=\"0 0 32 32\""
   OR NOT svg_text MATCHES "</svg>\n$")
    message(FATAL_ERROR "${svg} is not a square SVG document")
endif()
# Drawn where a renderer is at hand (Debian package librsvg2-bin), as a GTK
# launcher draws it: at 256 pixels it must come out that size.
find_program(RSVG rsvg-convert)
if(RSVG)
    execute_process(COMMAND "${RSVG}" -w 256 -h 256 -o "${PREFIX}/svg.png" "${svg}"
                    RESULT_VARIABLE rc ERROR_VARIABLE err)
    file(READ "${PREFIX}/svg.png" drawn LIMIT 24 HEX)
    if(NOT rc EQUAL 0 OR NOT drawn MATCHES "0000010000000100$")
        message(FATAL_ERROR "rsvg-convert could not draw ${svg} (${rc}): ${err}")
    endif()
    message(STATUS "rsvg-convert: the SVG draws at 256 x 256")
endif()

find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(NOT DESKTOP_FILE_VALIDATE)
    message(FATAL_ERROR "desktop-file-validate not found (Debian package desktop-file-utils)")
endif()
set(desktop "${PREFIX}/${DATADIR}/applications/org.example.Tidewell.desktop")
execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${desktop}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate ${desktop}:\n${out}")
endif()
find_program(APPSTREAMCLI appstreamcli)
if(APPSTREAMCLI)
    set(metainfo "${PREFIX}/${DATADIR}/metainfo/org.example.Tidewell.metainfo.xml")
    execute_process(COMMAND "${APPSTREAMCLI}" validate --no-net "${metainfo}"
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "appstreamcli validate ${metainfo}:\n${out}")
    endif()
endif()
file(REMOVE_RECURSE "${PREFIX}")
message(STATUS "icons: 8 sizes and the SVG in the hicolor theme, desktop files valid")
