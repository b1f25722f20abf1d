# The platform tests share a table of PE variants. On Windows they also build
# the PE reader, which the library uses only on Linux, to hold it against the
# system's own version calls on the same table.
target_sources(platform_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pe_variants.cpp)
if(WIN32)
  target_sources(platform_tests PRIVATE ${PROJECT_SOURCE_DIR}/src/platform/pe_version.cpp)
endif()
