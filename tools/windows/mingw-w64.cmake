# Cross-compiling for 64-bit Windows with MinGW-w64 (posix threads) from a
# Linux machine. Libraries and packages are looked for only in the MinGW-w64
# sysroot and in the prefixes named in VELLORAN_WINDOWS_PREFIXES (a list:
# the Qt for Windows, the cross-built libjpeg-turbo and GoogleTest); programs
# (moc, rcc, nasm) are the build machine's. Test programs run under Wine
# through tools/windows/wine-run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_ASM_NASM_COMPILER nasm)

# Kept for try_compile projects, which see only the variables named here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELLORAN_WINDOWS_PREFIXES)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${VELLORAN_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The DLLs the programs load: each prefix's bin/ (Qt's) and the compiler's
# runtime (libstdc++, libgcc, winpthread).
set(velloran_dll_folders)
foreach(prefix IN LISTS VELLORAN_WINDOWS_PREFIXES)
    list(APPEND velloran_dll_folders ${prefix}/bin)
endforeach()
foreach(runtime libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
        OUTPUT_VARIABLE runtime_file OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(runtime_folder ${runtime_file} DIRECTORY)
    list(APPEND velloran_dll_folders ${runtime_folder})
endforeach()
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run ${velloran_dll_folders} --)
