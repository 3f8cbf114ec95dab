# Run by CPack on the staged package (CPACK_PRE_BUILD_SCRIPTS): CMake's strip
# keeps the compilers' .comment and .note sections, which Debian's own
# packaging tools take out of every binary as well.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(f IN LISTS staged)
    if(IS_SYMLINK "${f}")
        continue()
    endif()
    file(READ "${f}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
        execute_process(COMMAND "${CPACK_TIDEWELL_OBJCOPY}" --remove-section=.comment
                                --remove-section=.note "${f}"
                        RESULT_VARIABLE rc ERROR_VARIABLE err)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "objcopy ${f}: ${err}")
        endif()
    endif()
endforeach()
