# What every toolchain file beside this one shares: Debian's cross compiler
# for the triple CROSS_TRIPLE, the target's libraries and headers only from
# its folder /usr/CROSS_TRIPLE (and from CMAKE_FIND_ROOT_PATH given on the
# command line, such as a GoogleTest built for the target), and the target's
# programs run by qemu's user-mode emulator CROSS_QEMU with that folder as
# the target's root for its dynamic loader and libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${CROSS_TRIPLE}-g++)

list(APPEND CMAKE_FIND_ROOT_PATH /usr/${CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The static build of qemu, because it ignores LD_PRELOAD, which the
# fault-injection test sets for the target program that qemu runs.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/${CROSS_QEMU}-static -L /usr/${CROSS_TRIPLE})
