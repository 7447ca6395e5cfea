# Build speed: ccache and mold when present. CI builds with -O1 -g0.
find_program(SORV_CCACHE ccache)
if(SORV_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${SORV_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${SORV_CCACHE})
endif()

find_program(SORV_MOLD mold)
if(SORV_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE CI CACHE STRING "Build type" FORCE)
endif()
set(CMAKE_CXX_FLAGS_CI "-O1 -g0" CACHE STRING "" FORCE)
set(CMAKE_C_FLAGS_CI "-O1 -g0" CACHE STRING "" FORCE)

add_compile_options(-Wall -Wextra -Wno-unused-parameter -fdiagnostics-color=always)

if(SORV_ASAN)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
