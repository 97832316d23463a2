# lorvane-cli's exit statuses, as scripts rely on them: 2 with the usage text
# on standard error for every usage error, 1 with "lorvane-cli: FILE: ..."
# for a file it cannot load, 0 for help.
#
#   cmake -DCLI=path/to/lorvane-cli -DWORK=scratch/dir -P usage_test.cmake

if(NOT CLI OR NOT WORK)
  message(FATAL_ERROR "usage: cmake -DCLI=lorvane-cli -DWORK=dir -P usage_test.cmake")
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
# A RIFF "ACON" form with no "anih" chunk: the cursor loader refuses it.
file(WRITE "${WORK}/cursor.ani" "RIFFxxxxACONjunk")

set(usage_text "usage: lorvane-cli COMMAND")
set(failed FALSE)

# check(STATUS TEXT ARGS...): runs lorvane-cli ARGS in WORK; the exit status
# must be STATUS and standard error must hold TEXT (and, for status 2, the
# usage text). For status 0 the usage text goes to standard output.
function(check status text)
  execute_process(COMMAND "${CLI}" ${ARGN} WORKING_DIRECTORY "${WORK}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(problems "")
  if(NOT rc STREQUAL "${status}")
    string(APPEND problems " status ${rc}, expected ${status};")
  endif()
  if(status EQUAL 0)
    string(FIND "${out}" "${usage_text}" at)
    if(at EQUAL -1)
      string(APPEND problems " no usage on standard output;")
    endif()
  else()
    string(FIND "${err}" "${text}" at)
    if(at EQUAL -1)
      string(APPEND problems " standard error lacks \"${text}\";")
    endif()
    string(FIND "${err}" "${usage_text}" at)
    if(status EQUAL 2 AND at EQUAL -1)
      string(APPEND problems " no usage on standard error;")
    elseif(status EQUAL 1 AND NOT at EQUAL -1)
      string(APPEND problems " usage printed for an error that is not one of usage;")
    endif()
  endif()
  if(problems)
    message(SEND_ERROR "lorvane-cli ${ARGN}:${problems}\n--- stdout:\n${out}--- stderr:\n${err}")
  endif()
endfunction()

check(2 "${usage_text}")
check(2 "wrong command or arguments: bogus" bogus)
check(2 "wrong command or arguments: info" info)
check(2 "wrong command or arguments: frames" frames only-one.gif)
check(2 "wrong command or arguments: resave" resave in.gif)
check(2 "wrong command or arguments: resave" resave in.gif --optimize)
check(2 "make needs OUT.gif and at least one picture" make out.gif)
check(2 "--delay needs a number from 0 to 655350\n" make out.gif --delay soon in.bmp)
check(2 "--loop needs a value" make out.gif in.bmp --loop)
check(2 "unknown option: --fast" make out.gif --fast in.bmp)
check(2 "reduce needs IN.bmp and OUT.bmp" reduce in.bmp)
check(2 "unknown method: best" reduce in.bmp out.bmp --method best)
check(2 "render needs FILE and DIR" render in.gif)
check(2 "--frames needs a range A-B" render in.gif out --frames)
check(1 "lorvane-cli: cursor.ani: Stream read error" make out.gif cursor.ani)
check(1 "missing.gif" info missing.gif)
check(0 "" help)
