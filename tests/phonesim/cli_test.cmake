# phonesim's command line as a person meets it: an unknown command named, the exit codes in the
# help, a scenario recorded as a GIF, a run cut short by --timeout, a file line on a full disk,
# a wait over its bound, a trace file at its limit. Run with -DPHONESIM=... -DSCENARIO=... -DOUT=...
execute_process(COMMAND ${PHONESIM} bogus RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(FIND "${err}" "unknown command 'bogus'" at)
if(NOT rc EQUAL 2 OR at EQUAL -1)
  message(FATAL_ERROR "phonesim bogus: exit ${rc}, '${err}'")
endif()

execute_process(COMMAND ${PHONESIM} --help RESULT_VARIABLE rc OUTPUT_VARIABLE out)
foreach(code "0 " "1 " "2 " "3 " "124" "130")
  string(FIND "${out}" "\n  ${code}" at)
  if(NOT rc EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "--help (exit ${rc}) does not list exit status ${code}: ${out}")
  endif()
endforeach()

file(REMOVE ${OUT})
execute_process(COMMAND ${PHONESIM} run ${SCENARIO} --gif ${OUT} -q RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT EXISTS ${OUT})
  message(FATAL_ERROR "run --gif: exit ${rc}, '${err}'")
endif()
file(READ ${OUT} head LIMIT 6 HEX)  # GIF89a
file(SIZE ${OUT} size)
if(NOT head STREQUAL "474946383961" OR size LESS 2000)
  message(FATAL_ERROR "run --gif wrote '${head}', ${size} bytes: not an animated GIF")
endif()

# A run stopped by --timeout ends at once with 124 and its trace file whole to its last line.
file(WRITE ${OUT}.scn "start Buzzlet\nkeyevent 5 short\nwait 10ms\nstart Noctavo\nscreensaver\nwait 1000h\n")
file(REMOVE ${OUT}.jsonl)
execute_process(COMMAND ${PHONESIM} run ${OUT}.scn --trace ${OUT}.jsonl -q --timeout 0.5 RESULT_VARIABLE rc ERROR_VARIABLE err)
file(STRINGS ${OUT}.jsonl first LIMIT_COUNT 1)
file(SIZE ${OUT}.jsonl size)
math(EXPR lastAt "${size} - 1")
file(READ ${OUT}.jsonl last OFFSET ${lastAt} HEX)
if(NOT rc EQUAL 124 OR NOT err MATCHES "timed out" OR NOT first MATCHES "^{\"t\":0" OR NOT last STREQUAL "0a")
  message(FATAL_ERROR "run --timeout: exit ${rc}, '${err}', trace of ${size} bytes ending in ${last}")
endif()

# A `file` line on a disk that fills up: the shell lets files grow to 64 KiB only (ulimit counts
# 512-byte blocks), and the line writes 200,000 bytes over a file. The line fails with one clear
# line, exit 2, and the old content stays whole.
file(REMOVE_RECURSE ${OUT}.22)
file(MAKE_DIRECTORY ${OUT}.22)
file(WRITE ${OUT}.22/notes.txt "old notes")
string(REPEAT "x" 200000 big)
file(WRITE ${OUT}.full.scn "file notes.txt <<END\n${big}\nEND\n")
execute_process(COMMAND sh -c "trap '' XFSZ; ulimit -f 128; exec \"$0\" run \"$1\" --folder22 \"$2\" -q"
                        ${PHONESIM} ${OUT}.full.scn ${OUT}.22
                RESULT_VARIABLE rc ERROR_VARIABLE err)
file(READ ${OUT}.22/notes.txt kept)
file(GLOB left ${OUT}.22/.*)
if(NOT rc EQUAL 2 OR NOT err MATCHES "full.scn:1: cannot write .*notes.txt: File too large\n$" OR NOT kept STREQUAL "old notes" OR left)
  message(FATAL_ERROR "file on a full disk: exit ${rc}, '${err}', the file holds '${kept}', left: ${left}")
endif()

# A wait has an upper bound: a longer one is a bad line, refused before anything runs.
file(WRITE ${OUT}.wait.scn "start Buzzlet\nwait 99999999999h\n")
execute_process(COMMAND ${PHONESIM} run ${OUT}.wait.scn -q RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err MATCHES "wait.scn:2: a wait is at most 8784h \\(366 days\\), not '99999999999h'\n$")
  message(FATAL_ERROR "wait over the bound: exit ${rc}, '${err}'")
endif()

# A trace file that cannot be made stops the run with its name, before anything runs without it.
execute_process(COMMAND ${PHONESIM} run ${SCENARIO} --trace ${OUT}.no-such-folder/t.jsonl -q RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err MATCHES "cannot write the trace file .*no-such-folder/t.jsonl")
  message(FATAL_ERROR "--trace into a missing folder: exit ${rc}, '${err}'")
endif()

# --trace-limit: the trace file stays within it and its last record says it was cut.
execute_process(COMMAND ${PHONESIM} run ${SCENARIO} --trace ${OUT}.cut.jsonl --trace-limit 64K -q RESULT_VARIABLE rc ERROR_VARIABLE err)
file(SIZE ${OUT}.cut.jsonl size)
file(STRINGS ${OUT}.cut.jsonl lines)
list(GET lines -1 last)
if(NOT rc EQUAL 0 OR size GREATER 65536 OR size LESS 60000 OR NOT last MATCHES "^{\"t\":[0-9]+,\"kind\":\"cut\",\"limit\":65536,")
  message(FATAL_ERROR "--trace-limit 64K: exit ${rc}, '${err}', ${size} bytes ending in '${last}'")
endif()
execute_process(COMMAND ${PHONESIM} run --help OUTPUT_VARIABLE out)
if(NOT out MATCHES "--trace-limit")
  message(FATAL_ERROR "run --help does not name --trace-limit")
endif()
