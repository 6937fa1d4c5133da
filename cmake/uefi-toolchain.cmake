# Cross build of PE32+ images for x86-64 UEFI with clang and lld-link. The
# images are linked by firmware/CMakeLists.txt itself, so CMake only compiles.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET x86_64-unknown-windows)
set(CMAKE_CXX_COMPILER_TARGET x86_64-unknown-windows)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_C_FLAGS_INIT "--target=x86_64-unknown-windows -ffreestanding -mno-red-zone -fshort-wchar -mno-stack-arg-probe")
set(CMAKE_CXX_FLAGS_INIT "--target=x86_64-unknown-windows -ffreestanding -mno-red-zone -fshort-wchar -mno-stack-arg-probe")
set(CMAKE_BUILD_TYPE MinSizeRel CACHE STRING "")
