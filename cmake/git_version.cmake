# The version a build says and packages under: the release in `project(... VERSION ...)`, and for every commit
# after the one that set that release, `+gitN.gHASH` (N commits since it, HASH the commit's short hash), so
# that dpkg sorts each later commit above the one before it and below the next release
# (1.1.0 < 1.1.0+git3.g5194f5b < 1.1.1). Tags are not used: a fresh clone of a branch may carry none. Without
# git, without history (a shallow clone) or at the release commit itself, the version is the bare release.
#
# Included by CMakeLists.txt for belvorant_git_version(); run as a script it prints the version of one commit
# as that commit's own CMakeLists.txt gives it:
#   cmake -DSOURCE_DIR=<checkout> -DREV=HEAD~1 -P cmake/git_version.cmake

function(belvorant_git_version out source_dir rev release)
    set(${out} "${release}" PARENT_SCOPE)
    find_program(BELVORANT_GIT git)
    if(NOT BELVORANT_GIT)
        return()
    endif()
    execute_process(COMMAND "${BELVORANT_GIT}" -C "${source_dir}" rev-parse --is-shallow-repository
        RESULT_VARIABLE failed OUTPUT_VARIABLE shallow OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(failed OR NOT shallow STREQUAL "false")
        return()
    endif()
    # A source tree unpacked inside some other checkout has no history of its own.
    execute_process(COMMAND "${BELVORANT_GIT}" -C "${source_dir}" rev-parse --show-toplevel
        RESULT_VARIABLE failed OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(failed)
        return()
    endif()
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${source_dir}" source)
    if(NOT top STREQUAL source)
        return()
    endif()
    # The commit that brought this release's number in. -S counts the string's occurrences, so a later edit of
    # the line that keeps the number does not restart the count (which would make the version go down).
    execute_process(COMMAND "${BELVORANT_GIT}" -C "${source_dir}" log -1 --format=%H "-SVERSION ${release}" "${rev}"
            -- CMakeLists.txt
        RESULT_VARIABLE failed OUTPUT_VARIABLE released OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(failed)
        return()
    endif()
    if(released)
        set(range "${released}..${rev}")
    else()
        # A number not committed yet: every commit counts.
        set(range "${rev}")
    endif()
    execute_process(COMMAND "${BELVORANT_GIT}" -C "${source_dir}" rev-list --count ${range}
        RESULT_VARIABLE failed OUTPUT_VARIABLE count OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(failed OR count STREQUAL "0")
        return()
    endif()
    execute_process(COMMAND "${BELVORANT_GIT}" -C "${source_dir}" rev-parse --short=7 "${rev}"
        RESULT_VARIABLE failed OUTPUT_VARIABLE hash OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(failed)
        return()
    endif()
    set(${out} "${release}+git${count}.g${hash}" PARENT_SCOPE)
endfunction()

# Makes the build tree configure again when HEAD moves (a commit, a checkout), so the version never lags.
function(belvorant_reconfigure_on_new_commit source_dir)
    find_program(BELVORANT_GIT git)
    if(NOT BELVORANT_GIT)
        return()
    endif()
    execute_process(COMMAND "${BELVORANT_GIT}" -C "${source_dir}" rev-parse --path-format=absolute
            --git-path logs/HEAD
        RESULT_VARIABLE failed OUTPUT_VARIABLE head_log OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT failed AND EXISTS "${head_log}")
        set_property(DIRECTORY "${source_dir}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${head_log}")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    execute_process(COMMAND git -C "${SOURCE_DIR}" show "${REV}:CMakeLists.txt"
        RESULT_VARIABLE failed OUTPUT_VARIABLE lists ERROR_QUIET)
    if(failed)
        message(FATAL_ERROR "no CMakeLists.txt at ${REV}")
    endif()
    if(NOT lists MATCHES "project\\([^)]* VERSION ([0-9.]+)")
        message(FATAL_ERROR "no project(... VERSION ...) at ${REV}")
    endif()
    set(release "${CMAKE_MATCH_1}")
    belvorant_git_version(version "${SOURCE_DIR}" "${REV}" "${release}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${version}")
endif()
