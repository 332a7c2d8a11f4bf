# The three libraries the product links, plus the test and benchmark frameworks.
#
# Natively they come from Debian's -dev packages. For the MinGW builds
# scripts/build_cross_deps.sh cross-builds libcurl, liblzma and LibTomMath from Debian's
# source packages into a cache outside the checkout; QXA_DEPS_PREFIX names the prefix
# for this build's triplet (the presets pass it).

include_guard(GLOBAL)

if(WIN32)
  if(NOT QXA_DEPS_PREFIX OR NOT EXISTS "${QXA_DEPS_PREFIX}/lib")
    message(FATAL_ERROR "QXA_DEPS_PREFIX must name the cross-built dependency prefix "
                        "(run scripts/build_cross_deps.sh); got '${QXA_DEPS_PREFIX}'")
  endif()
  list(PREPEND CMAKE_PREFIX_PATH "${QXA_DEPS_PREFIX}")
  list(PREPEND CMAKE_FIND_ROOT_PATH "${QXA_DEPS_PREFIX}")

  find_package(CURL CONFIG REQUIRED PATHS "${QXA_DEPS_PREFIX}" NO_DEFAULT_PATH)

  add_library(qxa_lzma STATIC IMPORTED GLOBAL)
  set_target_properties(qxa_lzma PROPERTIES
    IMPORTED_LOCATION "${QXA_DEPS_PREFIX}/lib/liblzma.a"
    INTERFACE_INCLUDE_DIRECTORIES "${QXA_DEPS_PREFIX}/include"
    INTERFACE_COMPILE_DEFINITIONS "LZMA_API_STATIC")

  add_library(qxa_tommath STATIC IMPORTED GLOBAL)
  set_target_properties(qxa_tommath PROPERTIES
    IMPORTED_LOCATION "${QXA_DEPS_PREFIX}/lib/libtommath.a"
    INTERFACE_INCLUDE_DIRECTORIES "${QXA_DEPS_PREFIX}/include")

  # GoogleTest is compiled from Debian's sources for the cross builds.
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
  add_library(qxa_gtest_main INTERFACE)
  target_link_libraries(qxa_gtest_main INTERFACE gtest_main gmock)
else()
  find_package(CURL REQUIRED)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LZMA REQUIRED IMPORTED_TARGET liblzma)
  pkg_check_modules(TOMMATH REQUIRED IMPORTED_TARGET libtommath)
  add_library(qxa_lzma INTERFACE)
  target_link_libraries(qxa_lzma INTERFACE PkgConfig::LZMA)
  add_library(qxa_tommath INTERFACE)
  target_link_libraries(qxa_tommath INTERFACE PkgConfig::TOMMATH)

  find_package(GTest REQUIRED)
  find_package(Threads REQUIRED)
  add_library(qxa_gtest_main INTERFACE)
  target_link_libraries(qxa_gtest_main INTERFACE GTest::gtest_main GTest::gmock Threads::Threads)
endif()
