# Writes run/build_info.cpp for the build (cmake -P, at every build): the commit of the source
# tree as `git rev-parse HEAD` gives it, or "unknown" when the tree is not a git checkout of its
# own (a copy of the sources inside some other repository is none either) or git is missing;
# and whether the tree differed from that commit (changed or new files that git does not
# ignore), with the SHA-256 of the difference (`git diff HEAD --binary`, then each new file's
# name and contents), so that two builds of one commit with other changes tell apart.
# Arguments: SOURCE_DIR, TEMPLATE, OUTPUT, VERSION, BUILD_TYPE, COMPILER.
set(COLONY_COMMIT unknown)
set(COLONY_MODIFIED unknown)
set(COLONY_DIFF_SHA256 "")
find_program(colony_git git)
if(colony_git)
  execute_process(COMMAND "${colony_git}" -C "${SOURCE_DIR}" rev-parse --show-toplevel HEAD
                  OUTPUT_VARIABLE colony_git_out RESULT_VARIABLE colony_git_failed ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT colony_git_failed)
    string(REPLACE "\n" ";" colony_git_lines "${colony_git_out}")
    list(LENGTH colony_git_lines colony_git_count)
    if(colony_git_count EQUAL 2)
      list(GET colony_git_lines 0 colony_top)
      list(GET colony_git_lines 1 colony_head)
      file(REAL_PATH "${colony_top}" colony_top)
      file(REAL_PATH "${SOURCE_DIR}" colony_source)
      if(colony_top STREQUAL colony_source AND colony_head MATCHES "^[0-9a-f]+$")
        set(COLONY_COMMIT "${colony_head}")
        execute_process(COMMAND "${colony_git}" -C "${SOURCE_DIR}" diff HEAD --binary
                        OUTPUT_VARIABLE colony_diff RESULT_VARIABLE colony_diff_failed ERROR_QUIET)
        execute_process(COMMAND "${colony_git}" -C "${SOURCE_DIR}" ls-files --others
                                --exclude-standard
                        OUTPUT_VARIABLE colony_new RESULT_VARIABLE colony_new_failed ERROR_QUIET)
        if(NOT colony_diff_failed AND NOT colony_new_failed)
          string(REPLACE "\n" ";" colony_new_files "${colony_new}")
          foreach(colony_file IN LISTS colony_new_files)
            if(NOT colony_file STREQUAL "" AND NOT IS_DIRECTORY "${SOURCE_DIR}/${colony_file}")
              file(SHA256 "${SOURCE_DIR}/${colony_file}" colony_file_hash)
              string(APPEND colony_diff "new ${colony_file} ${colony_file_hash}\n")
            endif()
          endforeach()
          if(colony_diff STREQUAL "")
            set(COLONY_MODIFIED no)
          else()
            set(COLONY_MODIFIED yes)
            string(SHA256 COLONY_DIFF_SHA256 "${colony_diff}")
          endif()
        endif()
      endif()
    endif()
  endif()
endif()
set(COLONY_VERSION "${VERSION}")
set(COLONY_BUILD_TYPE "${BUILD_TYPE}")
if(COLONY_BUILD_TYPE STREQUAL "")
  set(COLONY_BUILD_TYPE unknown)
endif()
set(COLONY_COMPILER "${COMPILER}")
# configure_file leaves an output whose text would not change untouched.
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
