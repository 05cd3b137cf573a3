# Shared build rules: warnings, sanitizers, one library per source folder,
# one test executable per folder.

set(ORVANE_WARNINGS -Wall -Wextra -Werror -Wno-error=deprecated-declarations -Wno-missing-field-initializers)

if(ORVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# The moc step of a target runs again whenever its globbed source list changes,
# so a header added after the first configure gets its meta-object code in an
# existing build folder too.
function(ov_autogen_follows_sources target sources)
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt")
  set(known "")
  if(EXISTS "${list_file}")
    file(READ "${list_file}" known)
  endif()
  if(NOT known STREQUAL "${sources}")
    file(WRITE "${list_file}" "${sources}")
    file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp")
  endif()
endfunction()

# ov_library(<target> [LIBS ...] [EXCLUDE file ...])
# Compiles every .cpp of the calling folder (recursively) into one static library.
function(ov_library target)
  cmake_parse_arguments(ARG "" "" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${excluded}")
  endforeach()
  add_library(${target} STATIC ${sources})
  ov_autogen_follows_sources(${target} "${sources}")
  target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/generated")
  target_compile_options(${target} PRIVATE ${ORVANE_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARG_LIBS})
endfunction()

# ov_test(<name> [GUI] LIBS ...)
# One GoogleTest executable from every source of the calling folder.
# GUI tests get a QApplication on the offscreen platform; the others a QCoreApplication.
function(ov_test name)
  cmake_parse_arguments(ARG "GUI" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  add_executable(${name} ${sources})
  ov_autogen_follows_sources(${name} "${sources}")
  target_compile_options(${name} PRIVATE ${ORVANE_WARNINGS})
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE ov_test_main_gui ${ARG_LIBS})
  else()
    target_link_libraries(${name} PRIVATE ov_test_main_core ${ARG_LIBS})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    # Sanitizer options live in the test mains (tests/support/SanitizerOptions.h).
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()

# ov_benchmark(<name> LIBS ...): one Google Benchmark executable from the given sources.
function(ov_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${ORVANE_WARNINGS})
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARG_LIBS})
endfunction()
