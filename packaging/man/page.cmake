# Writes one manual page from its template: the flags the generator prints from the programs'
# table of flags (FLAGS_COMMAND), or a tool's own --help (HELP_COMMAND), put in the written
# text, then the page gzipped as Debian keeps them.
#   cmake -DTEMPLATE=... -DOUTPUT=...gz [-DFLAGS_COMMAND=a;b | -DHELP_COMMAND=a;b] -DVERSION=...
#         -DDRIVE_C=... -DDOCDIR=... -DHERSHEY_DIR=... -P page.cmake
cmake_minimum_required(VERSION 3.25)
file(READ "${TEMPLATE}" page)
if(FLAGS_COMMAND)
  execute_process(COMMAND ${FLAGS_COMMAND} OUTPUT_VARIABLE flags RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${FLAGS_COMMAND}: ${failed}")
  endif()
  string(STRIP "${flags}" flags)
  string(REPLACE "@FLAGS@" "${flags}" page "${page}")
endif()
if(HELP_COMMAND)
  execute_process(COMMAND ${HELP_COMMAND} OUTPUT_VARIABLE help RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${HELP_COMMAND}: ${failed}")
  endif()
  # The tools name themselves by their place in the source tree; installed, they have these.
  string(REPLACE "tools/sweep" "colony-sweep" help "${help}")
  string(REPLACE "tools/plot_stats" "colony-plot" help "${help}")
  # Taken literally by roff: backslashes, hyphens as minus signs, no line read as a request.
  string(REPLACE "\\" "\\e" help "${help}")
  string(REPLACE "-" "\\-" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  string(STRIP "${help}" help)
  string(REPLACE "@HELP@" "${help}" page "${page}")
endif()
# The day it was made (SOURCE_DATE_EPOCH, when set, for a build that repeats byte for byte).
string(TIMESTAMP date "%Y-%m-%d" UTC)
string(REPLACE "@DATE@" "${date}" page "${page}")
string(REPLACE "@VERSION@" "${VERSION}" page "${page}")
string(REPLACE "@DRIVE_C@" "${DRIVE_C}" page "${page}")
string(REPLACE "@DOCDIR@" "${DOCDIR}" page "${page}")
string(REPLACE "@HERSHEY_DIR@" "${HERSHEY_DIR}" page "${page}")
string(REGEX REPLACE "\\.gz$" "" plain "${OUTPUT}")
file(WRITE "${plain}" "${page}")
execute_process(COMMAND gzip -9nf "${plain}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip ${plain}: ${failed}")
endif()
