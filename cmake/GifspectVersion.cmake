# The version of a build. It is the release that project() names; a build
# from a git checkout past that release adds "+", the number of commits since
# the release was set and the commit's id: every later commit then builds a
# package that installs over the earlier ones, as dpkg orders versions
# (0.1.0 < 0.1.0+1.g5d3e2a1 < 0.1.0+12.g0c9f4b7 < 0.2.0). A tree without its
# git history (an unpacked source archive, or git not installed) builds the
# release itself.
#
# gifspect_version(RELEASE SOURCE_DIR) sets in the caller's scope:
#   GIFSPECT_BUILD_VERSION          the version above
#   GIFSPECT_COMMITS_SINCE_RELEASE  commits since the release (0 without git)
#   GIFSPECT_COMMIT                 the commit's short id (empty without git)
#   GIFSPECT_COMMIT_DATE            the commit's date in the form of Debian's
#                                   changelog (empty without git)
# and has a commit, checkout or pull configure the build again.
#
# Alone, `cmake -DRELEASE=1.2.0 -DSOURCE_DIR=DIR -P GifspectVersion.cmake`
# prints the version of DIR.

function(gifspect_version release source_dir)
  set(version ${release})
  set(commits 0)
  set(commit "")
  set(commit_date "")
  find_package(Git QUIET)
  if(GIT_FOUND)
    # The release is the last commit that changed the version in project().
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%H -G "project.gifspect VERSION " -- CMakeLists.txt
      WORKING_DIRECTORY ${source_dir} RESULT_VARIABLE status
      OUTPUT_VARIABLE release_commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_VARIABLE git_error)
    if(status EQUAL 0 AND release_commit)
      execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count ${release_commit}..HEAD
        WORKING_DIRECTORY ${source_dir} OUTPUT_VARIABLE commits OUTPUT_STRIP_TRAILING_WHITESPACE)
      execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%h%n%cd --abbrev=7 --date=rfc2822
        WORKING_DIRECTORY ${source_dir} OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE)
      string(REPLACE "\n" ";" head "${head}")
      list(GET head 0 commit)
      list(GET head 1 commit_date)
      if(commits GREATER 0)
        set(version "${release}+${commits}.g${commit}")
      endif()
      execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --path-format=absolute --git-path HEAD --git-path logs/HEAD
        WORKING_DIRECTORY ${source_dir} OUTPUT_VARIABLE git_files OUTPUT_STRIP_TRAILING_WHITESPACE)
      string(REPLACE "\n" ";" git_files "${git_files}")
      foreach(file IN LISTS git_files)
        if(EXISTS ${file})
          set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
        endif()
      endforeach()
    elseif(EXISTS ${source_dir}/.git)
      # Git refused the checkout (another user's tree, say): say so rather
      # than build a version that does not grow.
      message(WARNING "git cannot read ${source_dir}, building version ${release}: ${git_error}")
    endif()
  endif()
  set(GIFSPECT_BUILD_VERSION ${version} PARENT_SCOPE)
  set(GIFSPECT_COMMITS_SINCE_RELEASE ${commits} PARENT_SCOPE)
  set(GIFSPECT_COMMIT "${commit}" PARENT_SCOPE)
  set(GIFSPECT_COMMIT_DATE "${commit_date}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  gifspect_version(${RELEASE} ${SOURCE_DIR})
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${GIFSPECT_BUILD_VERSION})
endif()
