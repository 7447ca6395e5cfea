# Precompiled headers: the standard library, Qt, QCoro and nlohmann/json are most of what
# a batch parses, so each target parses them once into a precompiled header and every
# batch loads that instead. The test programs share one (TestPch in tests/support), built
# with the flags they all have.
#
#   -DSORV_PCH=OFF   every source parses its headers itself (to check a source includes
#                    what it uses)

option(SORV_PCH "Precompile the third-party headers every source includes" ON)

# sorv_precompile(<target> <header>): <target>'s C++ sources start from <header> precompiled.
function(sorv_precompile target header)
  if(SORV_PCH)
    target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
    sorv_moc_unit_without_pch(${target})
  endif()
endfunction()

# The moc unit of a target includes little, and loading a large precompiled header costs
# seconds: it compiles without one. Call it in the directory that created the target.
function(sorv_moc_unit_without_pch target)
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
