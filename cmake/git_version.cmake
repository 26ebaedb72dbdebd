# The version a build says and packages under: the release in `project(... VERSION ...)`, and for a git checkout
# `+gitDATE.TIME.gHASH`, DATE.TIME being the commit's committer time in UTC (20261216.103000) and HASH its short
# hash, so that dpkg sorts each later commit above the one before it and below the next release
# (1.1.0 < 1.1.0+git20261216.103000.g5194f5b < 1.1.1). The time needs no history, so a shallow clone
# (`git clone --depth 1`) gets the same version as a full one; a count of commits would not, and the newest code
# would install as a downgrade. It also sorts above the earlier `+gitN.gHASH` versions, whose N was small.
# Without git, or in a source tree unpacked inside some other checkout, the tree is a release and the version is
# the bare release.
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
    # The committer time, not the author's: a rebase or a cherry-pick writes a new one, so it grows along the
    # branch as it is built.
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC
            "${BELVORANT_GIT}" -C "${source_dir}" log -1 --format=%cd.g%h --abbrev=7
            --date=format-local:%Y%m%d.%H%M%S "${rev}" --
        RESULT_VARIABLE failed OUTPUT_VARIABLE stamp OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(failed OR NOT stamp MATCHES "^[0-9]+\\.[0-9]+\\.g[0-9a-f]+$")
        return()
    endif()
    set(${out} "${release}+git${stamp}" PARENT_SCOPE)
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
