# Shared conventions for every target of the project.
#
# Sources are found by file name inside each component folder:
#   foo.cpp            portable, built everywhere
#   foo_win.cpp        Windows only          foo_posix.cpp        POSIX only
#   foo_test.cpp       unit test (GoogleTest), foo_win_test.cpp / foo_posix_test.cpp likewise
#   foo_bench.cpp      benchmark (bench/ builds them)
#   foo_fuzz.cpp       libFuzzer target (fuzz/ builds them)
# so a new unit is a new file and never an edit to a shared list.

include_guard(GLOBAL)

if(WIN32)
  set(QXA_PLATFORM_SUFFIX win)
  set(QXA_OTHER_SUFFIX posix)
else()
  set(QXA_PLATFORM_SUFFIX posix)
  set(QXA_OTHER_SUFFIX win)
endif()

# Common compile settings, applied through an interface target.
add_library(qxa_options INTERFACE)
target_compile_features(qxa_options INTERFACE cxx_std_20)
target_compile_options(qxa_options INTERFACE -Wall -Wextra -Wno-unused-parameter)
if(WIN32)
  target_compile_definitions(qxa_options INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                             _WIN32_WINNT=0x0601 WINVER=0x0601)
  target_link_options(qxa_options INTERFACE -static -static-libgcc -static-libstdc++)
endif()
if(QXA_SANITIZE)
  target_compile_options(qxa_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                         -fno-sanitize-recover=undefined)
  target_link_options(qxa_options INTERFACE -fsanitize=address,undefined)
endif()
if(QXA_FUZZ)
  target_compile_options(qxa_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
if(QXA_TSAN)
  target_compile_options(qxa_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(qxa_options INTERFACE -fsanitize=thread)
endif()

# qxa_collect_sources(<out-var> <dir> <kind>)
#   kind: LIB (code), TEST, BENCH, FUZZ. Keeps only this platform's suffixed files.
function(qxa_collect_sources out dir kind)
  file(GLOB all CONFIGURE_DEPENDS "${dir}/*.cpp")
  set(result)
  foreach(f IN LISTS all)
    get_filename_component(stem "${f}" NAME_WE)
    set(is_test FALSE)
    set(is_bench FALSE)
    set(is_fuzz FALSE)
    if(stem MATCHES "_test$")
      set(is_test TRUE)
      string(REGEX REPLACE "_test$" "" stem "${stem}")
    elseif(stem MATCHES "_bench$")
      set(is_bench TRUE)
      string(REGEX REPLACE "_bench$" "" stem "${stem}")
    elseif(stem MATCHES "_fuzz$")
      set(is_fuzz TRUE)
      string(REGEX REPLACE "_fuzz$" "" stem "${stem}")
    endif()
    if(stem MATCHES "_${QXA_OTHER_SUFFIX}$")
      continue()
    endif()
    if(kind STREQUAL "LIB" AND NOT is_test AND NOT is_bench AND NOT is_fuzz)
      list(APPEND result "${f}")
    elseif(kind STREQUAL "TEST" AND is_test)
      list(APPEND result "${f}")
    elseif(kind STREQUAL "BENCH" AND is_bench)
      list(APPEND result "${f}")
    elseif(kind STREQUAL "FUZZ" AND is_fuzz)
      list(APPEND result "${f}")
    endif()
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# qxa_add_unit_tests(<name> <dir> LIBS <libs...>)
#   One GoogleTest executable per component. Natively every test case becomes a ctest
#   entry; for Windows builds the whole executable is one ctest entry run under the
#   emulator (wine64), because starting Wine per test case costs far more than the tests.
function(qxa_add_unit_tests name dir)
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
  qxa_collect_sources(tests "${dir}" TEST)
  list(APPEND tests ${ARG_SOURCES})
  if(NOT tests)
    return()
  endif()
  add_executable(${name} ${tests})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} qxa_gtest_main qxa_options)
  if(WIN32)
    if(CMAKE_CROSSCOMPILING_EMULATOR)
      # One whole suite per test under Wine (a process start costs too much for one per case);
      # the slowest suite takes under a minute, so a hang is cut off well before CI's limit.
      add_test(NAME ${name} COMMAND ${name})
      set_tests_properties(${name} PROPERTIES LABELS "wine" TIMEOUT 300)
    endif()
  else()
    include(GoogleTest)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "native")
  endif()
endfunction()

# qxa_add_component(<target> <dir> [LIBS ...] [EXCLUDE files...])
#   A static library of every code file in <dir> for this platform, plus its unit tests
#   as <target>_tests. A folder with no code yet yields an interface target, so that
#   dependants can name it before it has content.
function(qxa_add_component target dir)
  cmake_parse_arguments(ARG "" "" "LIBS;EXCLUDE;TEST_LIBS" ${ARGN})
  qxa_collect_sources(srcs "${dir}" LIB)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM srcs "${dir}/${ex}")
  endforeach()
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_link_libraries(${target} PUBLIC ${ARG_LIBS} qxa_options)
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/ferncast/source
                                                ${CMAKE_BINARY_DIR}/generated)
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${ARG_LIBS} qxa_options)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/ferncast/source
                                                   ${CMAKE_BINARY_DIR}/generated)
  endif()
  qxa_add_unit_tests(${target}_tests "${dir}" LIBS ${target} ${ARG_TEST_LIBS})
endfunction()
