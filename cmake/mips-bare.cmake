# The loader itself: freestanding big-endian MIPS32r2, absolute addressing, no gp-relative data.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR mips)
set(CMAKE_C_COMPILER mips-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER mips-linux-gnu-g++)
set(CMAKE_ASM_COMPILER mips-linux-gnu-gcc)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(DRAVLIN_TARGET_FLAGS
    -EB -march=mips32r2 -mno-abicalls -fno-pic -G0 -mno-gpopt -msoft-float
    -ffreestanding -fno-builtin -nostdlib -fno-exceptions -fno-rtti -fno-threadsafe-statics
    -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector
    -fno-tree-loop-distribute-patterns -ffunction-sections)
# Debian's cross glibc is hard-float only: <cstdint> reaches glibc's gnu/stubs.h, which wants a
# soft-float stubs header that does not exist. The loader calls no libc, so an empty one serves.
set(_stubs "${CMAKE_BINARY_DIR}/soft-float-stubs")
file(WRITE "${_stubs}/gnu/stubs-o32_soft.h" "/* the loader uses no libc functions */\n")
list(APPEND DRAVLIN_TARGET_FLAGS -isystem "${_stubs}")
string(REPLACE ";" " " _flags "${DRAVLIN_TARGET_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${_flags}")
set(CMAKE_C_FLAGS_INIT "${_flags}")
set(CMAKE_ASM_FLAGS_INIT "-EB -march=mips32r2 -mno-abicalls -fno-pic -G0")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
