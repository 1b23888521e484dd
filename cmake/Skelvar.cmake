# skelvar_library(NAME folder [DEPS lib...] [PKG pkg-config-targets...])
# One static library per source folder, made of every .cpp in that folder.
# Everything includes by path from the repository root.
function(skelvar_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# skelvar_test(NAME [DEPS lib...]): one GoogleTest program of every .cpp in
# the current tests/ folder; each test suite becomes a CTest test.
function(skelvar_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  # tests/GTestMain.cpp: GoogleTest's main, with a status of its own for a run whose
  # tests all skipped themselves (cmake/AddTestSuites.cmake).
  # Compiled once for every test program, apart from the test files' unity batches.
  if(NOT TARGET skelvar_gtest_main)
    add_library(skelvar_gtest_main OBJECT ${PROJECT_SOURCE_DIR}/tests/GTestMain.cpp)
    set_target_properties(skelvar_gtest_main PROPERTIES UNITY_BUILD OFF)
    target_link_libraries(skelvar_gtest_main PRIVATE GTest::gtest)
    target_include_directories(skelvar_gtest_main PRIVATE ${PROJECT_SOURCE_DIR})
    if(CMAKE_BUILD_TYPE STREQUAL "Debug")
      target_compile_options(skelvar_gtest_main PRIVATE -Og)
    endif()
  endif()
  add_executable(${name} ${sources} $<TARGET_OBJECTS:skelvar_gtest_main>)
  # Test bodies are straight-line checks: -Og compiles them about as fast as no
  # optimisation, keeps the library templates they use quick, and the sanitizers
  # instrument them all the same. The code under test keeps its own flags.
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${name} PRIVATE -Og)
  endif()
  # The pointer checks of the undefined-behaviour sanitizer (null, alignment, vptr, object
  # size, pointer overflow) double the time a test batch takes to compile; in test bodies
  # AddressSanitizer catches the same faults. The arithmetic, shift, bounds, enum and
  # return checks stay, and the libraries' own files keep every check.
  if(SKELVAR_SANITIZE)
    target_compile_options(${name} PRIVATE
      -fno-sanitize=null,alignment,vptr,object-size,pointer-overflow,nonnull-attribute,returns-nonnull-attribute)
  endif()
  # In a unity batch a fixture of an unnamed namespace counts as coming from a header; the
  # warning gcc gives for that is about headers, not about these files.
  if(CMAKE_UNITY_BUILD)
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    SKELVAR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    SKELVAR_BINARY_DIR="${PROJECT_BINARY_DIR}"
    SKELVAR_BUNDLE_DIR="${SKELVAR_BUNDLE}")
  # One ctest test per test suite, found when ctest starts (cmake/AddTestSuites.cmake).
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(SKELVAR_SUITE_PROGRAM \"$<TARGET_FILE:${name}>\")
set(SKELVAR_SUITE_TIMEOUT 900)
set(SKELVAR_SUITE_ENVIRONMENT \"QT_QPA_PLATFORM=offscreen\")
include(\"${PROJECT_SOURCE_DIR}/cmake/AddTestSuites.cmake\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
