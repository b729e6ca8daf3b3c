# cmake -DNM=... -DREADELF=... -DSCRIPT=loader.ld -DARCHIVES=a;b -P check_loader_symbols.cmake
#
# Fails when a loader object needs a symbol that neither another loader object nor the linker
# script defines, or when it carries a section that the memory map has no room for (writable
# data, zero-initialised data, small data, a GOT, constructors, unwind tables).

set(defined "")
set(undefined "")
set(problems "")

foreach(archive IN LISTS ARCHIVES)
  execute_process(COMMAND ${NM} -A ${archive} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${archive}")
  endif()
  string(REPLACE "\n" ";" lines "${out}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ]+): +U ([^ ]+)$")
      list(APPEND undefined "${CMAKE_MATCH_2}|${CMAKE_MATCH_1}")
    elseif(line MATCHES "^[^ ]+: *[0-9a-f]+ [TtRrDdBbAaVvWw] ([^ ]+)$")
      list(APPEND defined "${CMAKE_MATCH_1}")
    endif()
  endforeach()

  execute_process(COMMAND ${READELF} -SW ${archive} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  string(REPLACE "\n" ";" lines "${out}")
  set(member "${archive}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^File: (.*)$")
      set(member "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^ +\\[ *[0-9]+\\] ([^ ]+) +[A-Z_0-9]+ +[0-9a-f]+ [0-9a-f]+ ([0-9a-f]+) ")
      set(section "${CMAKE_MATCH_1}")
      # Every object carries empty .data and .bss sections; only contents count.
      if(NOT CMAKE_MATCH_2 MATCHES "^0+$" AND section MATCHES "^\\.(data|bss|sdata|sbss|lit4|lit8|got|init_array|fini_array|ctors|dtors|eh_frame|gcc_except_table|tbss|tdata)")
        list(APPEND problems "${member}: section ${section} has no place in the loader's memory map")
      endif()
    endif()
  endforeach()
endforeach()

# Symbols the linker script gives the code (NAME = expression;).
if(EXISTS "${SCRIPT}")
  file(STRINGS "${SCRIPT}" script_lines REGEX "^[ \t]*(PROVIDE\\()?[A-Za-z_][A-Za-z_0-9]* *=")
  foreach(line IN LISTS script_lines)
    if(line MATCHES "^[ \t]*(PROVIDE\\()?([A-Za-z_][A-Za-z_0-9]*) *=")
      list(APPEND defined "${CMAKE_MATCH_2}")
    endif()
  endforeach()
endif()

foreach(entry IN LISTS undefined)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 symbol)
  list(GET parts 1 where)
  list(FIND defined "${symbol}" found)
  if(found EQUAL -1)
    list(APPEND problems "${where}: needs ${symbol}, which the loader does not define")
  endif()
endforeach()

if(problems)
  list(REMOVE_DUPLICATES problems)
  string(REPLACE ";" "\n  " text "${problems}")
  message(FATAL_ERROR "The freestanding loader would not link as it must:\n  ${text}")
endif()
