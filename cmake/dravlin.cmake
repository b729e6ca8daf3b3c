# Build rules shared by every directory.

set(DRAVLIN_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wcast-align -Werror)

if(DRAVLIN_FLAVOUR STREQUAL "target")
  set(DRAVLIN_BARE ON)
  # Debian's cross glibc is hard-float only: <cstdint> reaches glibc's gnu/stubs.h, which wants a
  # soft-float stubs header that does not exist. The loader calls no libc, so an empty one serves.
  set(stubs "${CMAKE_BINARY_DIR}/soft-float-stubs")
  file(WRITE "${stubs}/gnu/stubs-o32_soft.h" "/* the loader uses no libc functions */\n")
  add_compile_options(${DRAVLIN_TARGET_FLAGS} -isystem ${stubs})
else()
  set(DRAVLIN_BARE OFF)
endif()

if(DRAVLIN_FLAVOUR STREQUAL "host" AND DRAVLIN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Unit tests exist in the host and qemu flavours; both build GoogleTest from Debian's sources so
# that the cross build has its own copy of the framework.
if(DRAVLIN_FLAVOUR STREQUAL "host" OR DRAVLIN_FLAVOUR STREQUAL "qemu")
  set(DRAVLIN_UNIT_TESTS ON)
  enable_testing()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  set(DRAVLIN_UNIT_TESTS OFF)
endif()

# Host tools (board emulator, image build, benchmarks) run on the build machine only.
if(DRAVLIN_FLAVOUR STREQUAL "host")
  set(DRAVLIN_HOST_TOOLS ON)
else()
  set(DRAVLIN_HOST_TOOLS OFF)
endif()

# A library of loader code. In the target flavour it is freestanding and its objects become the
# loader image; elsewhere the same sources are compiled as ordinary code for tests.
set_property(GLOBAL PROPERTY DRAVLIN_LOADER_LIBRARIES "")
function(dravlin_loader_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${DRAVLIN_WARNINGS}>)
  if(ARG_DEPENDS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  endif()
  if(DRAVLIN_BARE)
    # All but the decoding loop runs once or at the UART's pace, so it is built for size.
    target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX,C>:-Os>)
  endif()
  set_property(GLOBAL APPEND PROPERTY DRAVLIN_LOADER_LIBRARIES ${name})
endfunction()

# A library or a program of the host tools and the tests.
function(dravlin_host_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${DRAVLIN_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()
function(dravlin_host_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${DRAVLIN_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()

# A test, registered with CTest under the flavour's name so that a run shows which form (native or
# qemu-mips) each result comes from. One that hangs fails after TIMEOUT seconds, 60 by default.
function(dravlin_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "COMMAND" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 60)
  endif()
  add_test(NAME ${DRAVLIN_FLAVOUR}/${name} COMMAND ${ARG_COMMAND})
  set_tests_properties(${DRAVLIN_FLAVOUR}/${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
endfunction()

# A GoogleTest program. Under qemu CTest runs it through the cross-compiling emulator.
function(dravlin_unit_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT DRAVLIN_UNIT_TESTS)
    return()
  endif()
  dravlin_host_program(${name} SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS} GTest::gtest_main)
  dravlin_test(${name} COMMAND ${name} TIMEOUT ${ARG_TIMEOUT})
endfunction()

# Every symbol that a loader object needs must be defined by another loader object or by the
# linker script: the compiler may otherwise slip in calls to memcpy, memset or libgcc helpers
# that the freestanding loader does not have.
function(dravlin_check_loader_symbols)
  get_property(libs GLOBAL PROPERTY DRAVLIN_LOADER_LIBRARIES)
  set(files "")
  foreach(lib IN LISTS libs)
    list(APPEND files $<TARGET_FILE:${lib}>)
  endforeach()
  add_custom_target(loader_symbol_check ALL
    COMMAND ${CMAKE_COMMAND} -DNM=mips-linux-gnu-nm -DREADELF=mips-linux-gnu-readelf
            -DSCRIPT=${PROJECT_SOURCE_DIR}/boot/loader.ld "-DARCHIVES=${files}"
            -P ${PROJECT_SOURCE_DIR}/cmake/check_loader_symbols.cmake
    DEPENDS ${libs}
    COMMENT "Checking the loader objects for undefined symbols and stray sections"
    VERBATIM)
  # The image build links exactly these archives with the embedded stream.
  string(JOIN "\n" list ${files})
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/loader-archives.txt CONTENT "${list}\n")
endfunction()

# Host tools that link or boot real images (the image build, the boot tests, the demo, the
# benchmarks) need the freestanding loader too: build it here from the same sources, so that one
# preset is enough to build and test everything that runs on this machine.
if(DRAVLIN_HOST_TOOLS)
  include(ExternalProject)
  set(DRAVLIN_LOADER_BUILD ${CMAKE_BINARY_DIR}/loader)
  set(DRAVLIN_LOADER_ARCHIVES ${DRAVLIN_LOADER_BUILD}/loader-archives.txt)
  set(DRAVLIN_LOADER_SCRIPT ${PROJECT_SOURCE_DIR}/boot/loader.ld)
  ExternalProject_Add(loader
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${DRAVLIN_LOADER_BUILD}
    CMAKE_GENERATOR Ninja
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mips-bare.cmake
               -DDRAVLIN_FLAVOUR=target -DCMAKE_BUILD_TYPE=Release
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    USES_TERMINAL_BUILD OFF)
endif()
