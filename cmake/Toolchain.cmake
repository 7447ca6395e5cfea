# Build speed: ccache and mold when present. CI builds with -O0 -g0; scripts/run builds
# an optimised program (Release: -O2).
find_program(SORV_CCACHE ccache)
set(SORV_LAUNCHER)
# Records each compile's CPU time for scripts/build-cost (measurements on a shared machine).
option(SORV_COMPILE_TIMER "Record each compile's CPU time in compile_times.log" OFF)
if(SORV_COMPILE_TIMER)
  list(APPEND SORV_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/../scripts/compile-timer)
endif()
if(SORV_CCACHE)
  list(APPEND SORV_LAUNCHER ${SORV_CCACHE})
endif()
if(SORV_LAUNCHER)
  set(CMAKE_C_COMPILER_LAUNCHER ${SORV_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${SORV_LAUNCHER})
endif()

find_program(SORV_MOLD mold)
if(SORV_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE CI CACHE STRING "Build type" FORCE)
endif()
# CI: no optimisation, no debug information; the optimiser was a quarter of the compile time.
set(CMAKE_CXX_FLAGS_CI "-O0 -g0" CACHE STRING "" FORCE)
set(CMAKE_C_FLAGS_CI "-O0 -g0" CACHE STRING "" FORCE)
# The program people run and the benchmarks: optimised, without assertions.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "" FORCE)
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "" FORCE)

# nlohmann/json brings in <filesystem> and <ranges> for conversions nothing here uses;
# every source pays for parsing them.
add_compile_definitions(JSON_HAS_FILESYSTEM=0 JSON_HAS_EXPERIMENTAL_FILESYSTEM=0 JSON_HAS_RANGES=0)

add_compile_options(-Wall -Wextra -Wno-unused-parameter -fdiagnostics-color=always)

if(SORV_ASAN)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
