# cmake -DBOARD=dravlin-board -DPROGRAMS=dir -P cli_test.cmake
#
# The program's exit status for each outcome, and its JSON on standard output.

function(expect status)
  execute_process(COMMAND ${BOARD} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL status)
    message(FATAL_ERROR "dravlin-board ${ARGN}: exit status ${rc}, expected ${status}\n${out}${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

expect(0 ${PROGRAMS}/mini_loader_form.elf --json --trace --symbols ${PROGRAMS}/mini_loader.elf)
foreach(field "\"outcome\": \"handed-off\"" "\"console\": \"ok\"" "\"what\": \"cache-pass\"")
  string(FIND "${last_output}" "${field}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the JSON report lacks ${field}:\n${last_output}")
  endif()
endforeach()
expect(2 ${PROGRAMS}/halt.bin)
expect(3 ${PROGRAMS}/uart_nowait.bin)
expect(4 ${PROGRAMS}/fault_syscall.bin --json)
expect(5 ${PROGRAMS}/budget.bin --budget 100)
expect(1 ${PROGRAMS}/halt.bin --no-such-option)
expect(1 ${PROGRAMS}/no-such-image.bin)
expect(1 ${PROGRAMS}/halt.bin --load-address 0x00001000)
expect(0 --help)
