# The loader itself: freestanding big-endian MIPS32r2, absolute addressing, no gp-relative data.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR mips)
set(CMAKE_C_COMPILER mips-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER mips-linux-gnu-g++)
set(CMAKE_ASM_COMPILER mips-linux-gnu-gcc)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(DRAVLIN_TARGET_FLAGS
    -EB -march=mips32r2 -mtune=24kc -mno-abicalls -fno-pic -G0 -mno-gpopt -msoft-float
    -ffreestanding -fno-builtin -nostdlib -fno-exceptions -fno-rtti -fno-threadsafe-statics
    -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector
    -fno-tree-loop-distribute-patterns -ffunction-sections -mno-check-zero-division
    # The image holds code, each message as a literal of its own, and the stream: no tables of code
    # addresses, and no string folded into another's tail.
    -fno-jump-tables -fno-merge-constants)
# The flags go on every loader target through add_compile_options (cmake/dravlin.cmake), so
# that a change here reaches existing build trees too.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
