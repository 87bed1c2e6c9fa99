# Shared build rules for every component.
#
# velmora_component(NAME <target> DIR <folder> [DEPS targets...] [PRIVATE_DEPS targets...])
#   - the library is made of every .cpp under <folder>, except tests/, bench/ and fuzz/;
#   - <folder>/tests/*.cpp form one GoogleTest executable registered with CTest;
#   - <folder>/bench/*.cpp form one benchmark executable each (VELMORA_BENCH);
#   - <folder>/fuzz/*.cpp form one libFuzzer target each (VELMORA_FUZZ).

set(VELMORA_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # g++ 12 reports false "may be used uninitialized" inside std::variant at -O2,
  # above all with the sanitizers on.
  list(APPEND VELMORA_WARNINGS -Wno-maybe-uninitialized)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # libstdc++'s stable_sort uses get_temporary_buffer, which clang flags as deprecated.
  list(APPEND VELMORA_WARNINGS -Wno-deprecated-declarations)
endif()

if(VELMORA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(VELMORA_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

include(GoogleTest)

function(velmora_component)
  cmake_parse_arguments(VC "" "NAME;DIR" "DEPS;PRIVATE_DEPS" ${ARGN})
  set(root ${CMAKE_SOURCE_DIR}/${VC_DIR})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${root}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "^${root}/(tests|bench|fuzz)/")
  add_library(${VC_NAME} STATIC ${sources} ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  target_include_directories(${VC_NAME} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${VC_NAME} PRIVATE ${VELMORA_WARNINGS})
  target_link_libraries(${VC_NAME} PUBLIC ${VC_DEPS} PRIVATE ${VC_PRIVATE_DEPS})

  if(VELMORA_TESTS)
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${root}/tests/*.cpp)
    if(tests)
      add_executable(${VC_NAME}_tests ${tests})
      target_compile_options(${VC_NAME}_tests PRIVATE ${VELMORA_WARNINGS})
      target_compile_definitions(${VC_NAME}_tests PRIVATE
        VELMORA_TEST_DATA="${CMAKE_SOURCE_DIR}/${VC_DIR}/tests/data")
      target_link_libraries(${VC_NAME}_tests PRIVATE ${VC_NAME} ${VC_PRIVATE_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
      # Each test case becomes one CTest test, so ctest runs them in parallel.
      gtest_discover_tests(${VC_NAME}_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 900)
    endif()
  endif()

  if(VELMORA_BENCH)
    file(GLOB benches CONFIGURE_DEPENDS ${root}/bench/*.cpp)
    foreach(bench ${benches})
      get_filename_component(stem ${bench} NAME_WE)
      add_executable(${VC_NAME}_bench_${stem} ${bench})
      target_link_libraries(${VC_NAME}_bench_${stem} PRIVATE ${VC_NAME} ${VC_PRIVATE_DEPS} benchmark::benchmark)
      set_target_properties(${VC_NAME}_bench_${stem} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
    endforeach()
  endif()

  if(VELMORA_FUZZ)
    file(GLOB fuzzers CONFIGURE_DEPENDS ${root}/fuzz/*.cpp)
    foreach(fuzzer ${fuzzers})
      get_filename_component(stem ${fuzzer} NAME_WE)
      string(REGEX REPLACE "_fuzz$" "" stem ${stem})
      add_executable(fuzz_${stem} ${fuzzer})
      target_link_options(fuzz_${stem} PRIVATE -fsanitize=fuzzer)
      target_link_libraries(fuzz_${stem} PRIVATE ${VC_NAME} ${VC_PRIVATE_DEPS})
      set_target_properties(fuzz_${stem} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    endforeach()
  endif()
endfunction()
