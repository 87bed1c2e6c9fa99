# Shared build rules for every component.
#
# velmora_component(NAME <target> DIR <folder> [DEPS targets...] [PRIVATE_DEPS targets...]
#                   [SOURCE_DIRS subfolders...] [EXCLUDE files...] [TEST_DEPS targets...] [OPTIMIZE]
#                   [OPTIMIZE_TESTS] [UNITY_BATCH sources])
#   - the library is made of the .cpp files directly in <folder> and in each of its SOURCE_DIRS
#     (never recursive: a sub-folder with a CMakeLists.txt of its own is a library of its own),
#     except the files named in EXCLUDE (a program's main.cpp beside its library);
#   - <folder>/tests/*.cpp form one GoogleTest executable, registered with CTest as one test;
#   - <folder>/bench/*.cpp form one benchmark executable each (VELMORA_BENCH);
#   - <folder>/fuzz/*.cpp form one libFuzzer target each (VELMORA_FUZZ);
#   - in the sanitizer test build, OPTIMIZE builds the library at -O1 (for libraries whose code the
#     tests of everything above spend their time in) and OPTIMIZE_TESTS its tests as well (for
#     compute-bound tests); CHECKED builds the library and its tests with the standard library's
#     checked containers (_GLIBCXX_ASSERTIONS), sharing precompiled headers built the same way
#     (an optimised and checked library is both);
#     the ThreadSanitizer build (VELMORA_TSAN, scripts/tsan) is -O1 throughout and ignores both;
#   - UNITY_BATCH sets the sources per unity batch of the library and its tests (VELMORA_UNITY_BATCH
#     unless given): a library of many sources that all include the heavy headers (the session, the
#     interface) compiles them in fewer, larger batches, since each batch parses those headers again.
#
# velmora_interface(NAME <target> LIBS targets...)
#   - a component made of sub-libraries: one interface target that links them.
#
# Every library and test executable is a unity build (VELMORA_UNITY) with precompiled headers,
# so a file-local name may not repeat within a library: shared test helpers live in that
# library's tests/helpers.hpp.

# Warnings are errors in the project's own builds (scripts/test, scripts/run, scripts/bench,
# scripts/tsan turn VELMORA_WERROR on); a build configured with other flags, as a packager's
# is, reports them and goes on.
option(VELMORA_WERROR "Treat compiler warnings as errors" OFF)
set(VELMORA_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(VELMORA_WERROR)
  list(APPEND VELMORA_WARNINGS -Werror)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # g++ 12 reports false "may be used uninitialized" inside std::variant at -O2,
  # above all with the sanitizers on.
  list(APPEND VELMORA_WARNINGS -Wno-maybe-uninitialized)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # libstdc++'s stable_sort uses get_temporary_buffer, which clang flags as deprecated.
  list(APPEND VELMORA_WARNINGS -Wno-deprecated-declarations)
endif()

# Test code in an optimised g++ 12 build: its flow analysis at -O2 and above reports
# out-of-bounds reads, overflowing copies and frees of objects not on the heap inside the
# standard library's strings, vectors and futures that cannot happen (qr_test's module
# grids, the base tests at -O3, std::packaged_task results in the engine's tests). Only these
# false alarms are off there.
set(VELMORA_TEST_WARNINGS ${VELMORA_WARNINGS})
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND VELMORA_TEST_WARNINGS
       "$<$<NOT:$<CONFIG:Debug>>:-Wno-array-bounds;-Wno-stringop-overflow;-Wno-stringop-overread;-Wno-restrict;-Wno-free-nonheap-object>")
endif()

option(VELMORA_UNITY "Unity builds (batches of sources compiled as one)" ON)
option(VELMORA_PCH "Precompiled headers" ON)
set(VELMORA_UNITY_BATCH 16 CACHE STRING "Sources per unity batch")

if(VELMORA_SANITIZE)
  # Every undefined-behaviour check but two. The null and alignment checks guard every access through a
  # pointer or reference; at -O0 they are a third of the compile time of a large source. A null access
  # is reported by the address sanitizer itself (a SEGV with its stack), and no code here reads a record
  # through a pointer cast from bytes (binary data is read byte by byte or by memcpy), so a misaligned
  # access has nowhere to come from. The fuzz build keeps both.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=null,alignment -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # The checks' static data is full of addresses; a position-independent test
  # program carries a load-time relocation for each (over 150 MB a program).
  # Test programs are linked at a fixed address instead.
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()
if(VELMORA_TSAN)
  if(VELMORA_SANITIZE OR VELMORA_FUZZ)
    message(FATAL_ERROR "VELMORA_TSAN cannot be combined with VELMORA_SANITIZE or VELMORA_FUZZ")
  endif()
  # Everything at -O1: ThreadSanitizer at -O0 is several times slower still. The options
  # reach the precompiled-header holders too, so one holder serves every library.
  add_compile_options(-fsanitize=thread -O1 -g1 -fno-omit-frame-pointer)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # g++ 12 at -O1 with -fsanitize=thread reports false out-of-bounds copies inside
    # std::string's operator+.
    list(APPEND VELMORA_WARNINGS -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread -Wno-restrict)
  endif()
  add_link_options(-fsanitize=thread)
endif()
if(VELMORA_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# lld links several times faster than ld.bfd.
find_program(VELMORA_LLD NAMES ld.lld)
if(VELMORA_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# The headers nearly every source includes, compiled once and shared by every library
# (velmora_pch) and every test executable (velmora_test_pch).
set(VELMORA_PCH_HEADERS
  <algorithm> <array> <cmath> <cstddef> <cstdint> <cstring> <expected> <functional> <limits> <map>
  <memory> <optional> <span> <string> <string_view> <tuple> <type_traits> <utility> <variant> <vector>
  <fmt/format.h>)

# The libraries above the document model (and their tests) include its header nearly everywhere;
# parsing it and instantiating its records costs about 3.5 s a unity batch, so their holders
# (velmora_doc_pch…) precompile it as well.
set(VELMORA_DOC_PCH_HEADER ${CMAKE_SOURCE_DIR}/doc/document/document.hpp)

# A precompiled header must be built with the optimisation level of its users, so the -O1
# libraries of the sanitizer build (OPTIMIZE) have holders of their own.
function(velmora_pch_holder name)
  add_library(${name} STATIC ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  target_compile_options(${name} PRIVATE ${VELMORA_WARNINGS} ${ARGN})
  target_link_libraries(${name} PRIVATE fmt::fmt)
  target_precompile_headers(${name} PRIVATE ${VELMORA_PCH_HEADERS})
  if(name MATCHES "^velmora_doc_")
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
    target_precompile_headers(${name} PRIVATE ${VELMORA_DOC_PCH_HEADER})
  endif()
endfunction()

function(velmora_test_pch_holder name)
  velmora_pch_holder(${name} ${VELMORA_TEST_WARNINGS} ${ARGN})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock)
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
endfunction()

function(velmora_setup_pch)
  if(NOT VELMORA_PCH)
    return()
  endif()
  find_package(fmt REQUIRED)
  velmora_pch_holder(velmora_pch)
  if(VELMORA_SANITIZE)
    velmora_pch_holder(velmora_pch_o1 -O1)
    velmora_pch_holder(velmora_pch_checked -D_GLIBCXX_ASSERTIONS)
  endif()
  if(VELMORA_TESTS)
    velmora_test_pch_holder(velmora_test_pch)
    if(VELMORA_SANITIZE)
      velmora_test_pch_holder(velmora_test_pch_o1 -O1)
      velmora_test_pch_holder(velmora_test_pch_checked -D_GLIBCXX_ASSERTIONS)
    endif()
  endif()
endfunction()

# Sources batched apart. The JSON value tree is below nearly everything, and a change to it rebuilds
# every unity batch that holds one source reaching it. So the sources of a target that reach a header
# named here (through any chain of quoted includes) form batches of their own, and the other sources
# batches without them: a change to the value tree rebuilds only batches of sources that use values.
# Nothing is listed by hand: configuring reads the includes of every source and header (a source that
# starts or stops reaching the value tree moves at the next configure; until then only its batch
# rebuilds more or less often than it needs to). The way to keep a source out of those batches is
# to keep value.hpp out of its includes: a header that only names values includes base/json/fwd.hpp,
# and a type of a widely included header that carries a value holds it as a base::json::Held.
set(VELMORA_UNITY_APART base/json/value.hpp)

# Marks every file of the source tree that reaches a header of VELMORA_UNITY_APART (the global
# property velmora_apart:<file>, the file relative to the top folder). Runs once a configure.
function(velmora_scan_unity_apart)
  get_property(scanned GLOBAL PROPERTY VELMORA_UNITY_APART_SCANNED)
  if(scanned)
    return()
  endif()
  set_property(GLOBAL PROPERTY VELMORA_UNITY_APART_SCANNED ON)
  set(root ${CMAKE_SOURCE_DIR})
  file(GLOB tops LIST_DIRECTORIES true RELATIVE ${root} ${root}/*)
  set(files "")
  foreach(top ${tops})
    # Build folders inside the tree and hidden folders hold no sources of ours.
    if(IS_DIRECTORY ${root}/${top} AND NOT top MATCHES "^(build|\\.)")
      file(GLOB_RECURSE more RELATIVE ${root} ${root}/${top}/*.hpp ${root}/${top}/*.h ${root}/${top}/*.cpp)
      list(APPEND files ${more})
    endif()
  endforeach()
  # Who includes whom, read backwards: velmora_included_by:<file> lists the files that include it.
  foreach(file ${files})
    file(STRINGS ${root}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    get_filename_component(dir ${file} DIRECTORY)
    foreach(line ${lines})
      # As the compiler finds it: beside the including file first, then from the top folder.
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
      cmake_path(SET beside NORMALIZE "${dir}/${included}")
      if(dir AND EXISTS ${root}/${beside})
        set(included ${beside})
      elseif(NOT EXISTS ${root}/${included})
        continue()
      endif()
      set_property(GLOBAL APPEND PROPERTY "velmora_included_by:${included}" ${file})
    endforeach()
  endforeach()
  set(queue ${VELMORA_UNITY_APART})
  foreach(header ${queue})
    set_property(GLOBAL PROPERTY "velmora_apart:${header}" ON)
  endforeach()
  while(queue)
    list(POP_FRONT queue file)
    get_property(includers GLOBAL PROPERTY "velmora_included_by:${file}")
    foreach(includer ${includers})
      get_property(known GLOBAL PROPERTY "velmora_apart:${includer}")
      if(NOT known)
        set_property(GLOBAL PROPERTY "velmora_apart:${includer}" ON)
        list(APPEND queue ${includer})
      endif()
    endforeach()
  endwhile()
endfunction()

# velmora_unity_groups(TARGET BATCH): the target's unity sources in groups of about BATCH sources,
# those that reach VELMORA_UNITY_APART apart from the rest. Called once the target's folder is read,
# so that sources added to the target after it was made are grouped too.
function(velmora_unity_groups target batch)
  velmora_scan_unity_apart()
  get_target_property(sources ${target} SOURCES)
  set(apart "")
  set(rest "")
  foreach(source ${sources})
    if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    get_source_file_property(skip ${source} SKIP_UNITY_BUILD_INCLUSION)
    if(skip)
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source)
    cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE relative)
    get_property(reaches GLOBAL PROPERTY "velmora_apart:${relative}")
    if(reaches)
      list(APPEND apart ${source})
    else()
      list(APPEND rest ${source})
    endif()
  endforeach()
  # Every group costs its share of a clean build (the precompiled header and the headers its sources
  # share, read again), so fewer sources than a quarter of BATCH left out of the value tree's groups
  # join them rather than make one of their own.
  list(LENGTH rest left_out)
  math(EXPR few "${batch} / 4")
  if(apart AND left_out LESS few)
    list(APPEND apart ${rest})
    set(rest "")
  endif()
  # Each kind in the fewest groups of at most a quarter over BATCH (so 17 sources make one group of
  # 17, not one of 16 and one of 1), the sources dealt out evenly in their order.
  foreach(kind apart rest)
    list(LENGTH ${kind} count)
    if(count EQUAL 0)
      continue()
    endif()
    math(EXPR groups "(${count} * 4 + ${batch} * 5 - 1) / (${batch} * 5)")
    set(index 0)
    foreach(source ${${kind}})
      math(EXPR group "${index} * ${groups} / ${count}")
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${kind}_${group})
      math(EXPR index "${index} + 1")
    endforeach()
  endforeach()
endfunction()

# Unity batches and the shared precompiled header for one target.
# velmora_speed_up(TARGET PCH [BATCH]): BATCH sources a batch, VELMORA_UNITY_BATCH unless given.
function(velmora_speed_up target pch)
  set(batch ${VELMORA_UNITY_BATCH})
  if(ARGC GREATER 2 AND ARGV2)
    set(batch ${ARGV2})
  endif()
  if(VELMORA_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL velmora_unity_groups [[${target}]] [[${batch}]])")
  endif()
  if(VELMORA_PCH AND TARGET ${pch})
    target_precompile_headers(${target} REUSE_FROM ${pch})
  endif()
endfunction()

# The fuzz build compiles with clang, whose C++20-and-later mode cannot read qpdf's JSON.hh
# against libstdc++ 12. There the sources that include qpdf's headers are taken out of their
# library (velmora_gnu_sources) and compiled by g++ without the fuzzer's instrumentation into
# an object library whose objects join it (velmora_gnu_objects); every other build compiles
# them as usual.
function(velmora_gnu_sources sources_var gnu_var)
  set(gnu "")
  if(VELMORA_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    foreach(source ${${sources_var}})
      file(STRINGS ${source} qpdf_includes REGEX "^[ \t]*#[ \t]*include[ \t]*<qpdf/")
      if(qpdf_includes)
        list(APPEND gnu ${source})
      endif()
    endforeach()
  endif()
  set(rest ${${sources_var}})
  if(gnu)
    list(REMOVE_ITEM rest ${gnu})
  endif()
  set(${sources_var} ${rest} PARENT_SCOPE)
  set(${gnu_var} ${gnu} PARENT_SCOPE)
endfunction()

function(velmora_gnu_objects library sources deps)
  set(objects ${library}_gnu)
  add_library(${objects} OBJECT ${sources})
  target_include_directories(${objects} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${objects} PRIVATE ${deps})
  # What the library's own file adds after this (definitions such as qpdf's pointer interface).
  target_compile_definitions(${objects} PRIVATE $<TARGET_PROPERTY:${library},COMPILE_DEFINITIONS>)
  target_compile_options(${objects} PRIVATE ${VELMORA_WARNINGS})
  set_target_properties(${objects} PROPERTIES
    UNITY_BUILD OFF
    CXX_COMPILER_LAUNCHER ${CMAKE_SOURCE_DIR}/cmake/gnu-compile)
  target_sources(${library} PRIVATE $<TARGET_OBJECTS:${objects}>)
endfunction()

# The longest tests, with their wall seconds on two cores (scripts/ci-cost) as CTest's COST: a run
# without timings of its own (a fresh clone) starts them first, so that the last minutes are not
# one long test running alone. Every test not named here costs 0 and runs after them in the order
# it was added. Rough figures are enough: only the order matters.
set(VELMORA_TEST_COSTS
  velmora_control_e2e=400 velmora_xpointer_e2e=300 velmora_ui=280 velmora_compose_flow=150
  velmora_textimport=250 velmora_engine_cmd=220 velmora_doc_story=200 velmora_epub=160 velmora_pdf=150
  velmora_xinput_e2e=130 velmora_xdialogs_e2e=120 velmora_pptx=110 velmora_base=110 velmora_longdoc_e2e=100)

# velmora_test_cost(TEST): TEST's COST from VELMORA_TEST_COSTS, when it is named there.
function(velmora_test_cost test)
  foreach(entry ${VELMORA_TEST_COSTS})
    if(entry MATCHES "^${test}=(.+)$")
      set_tests_properties(${test} PROPERTIES COST ${CMAKE_MATCH_1})
    endif()
  endforeach()
endfunction()

# velmora_checked_optimized(TARGET HOLDER OPTIMIZED CHECKED PCH_VAR): in the sanitizer build, TARGET at
# -O1 when any of OPTIMIZED is true and with the checked containers when CHECKED is, both when both
# are; PCH_VAR names the precompiled-header holder built the same way (HOLDER, HOLDER_o1,
# HOLDER_checked, HOLDER_o1_checked; the last made when a target first needs it).
function(velmora_checked_optimized target holder optimized checked pch_var)
  set(pch ${holder})
  if(VELMORA_PCH AND NOT VELMORA_SANITIZE AND NOT TARGET ${pch})
    if(holder MATCHES "test_pch$")
      velmora_test_pch_holder(${pch})
    else()
      velmora_pch_holder(${pch})
    endif()
  endif()
  if(VELMORA_SANITIZE)
    set(flags "")
    if(optimized MATCHES "(^|;)(TRUE|ON|1)(;|$)")
      target_compile_options(${target} PRIVATE -O1)
      list(APPEND flags -O1)
      string(APPEND pch _o1)
    endif()
    if(checked)
      target_compile_definitions(${target} PRIVATE _GLIBCXX_ASSERTIONS)
      list(APPEND flags -D_GLIBCXX_ASSERTIONS)
      string(APPEND pch _checked)
    endif()
    if(VELMORA_PCH AND NOT TARGET ${pch})
      if(holder MATCHES "test_pch$")
        velmora_test_pch_holder(${pch} ${flags})
      else()
        velmora_pch_holder(${pch} ${flags})
      endif()
    endif()
  endif()
  set(${pch_var} ${pch} PARENT_SCOPE)
endfunction()

function(velmora_component)
  cmake_parse_arguments(VC "OPTIMIZE;OPTIMIZE_TESTS;CHECKED" "NAME;DIR;UNITY_BATCH" "DEPS;PRIVATE_DEPS;SOURCE_DIRS;TEST_DEPS;EXCLUDE" ${ARGN})
  set(root ${CMAKE_SOURCE_DIR}/${VC_DIR})
  file(GLOB sources CONFIGURE_DEPENDS ${root}/*.cpp)
  foreach(sub ${VC_SOURCE_DIRS})
    file(GLOB more CONFIGURE_DEPENDS ${root}/${sub}/*.cpp)
    list(APPEND sources ${more})
  endforeach()
  foreach(excluded ${VC_EXCLUDE})
    list(REMOVE_ITEM sources ${root}/${excluded})
  endforeach()
  velmora_gnu_sources(sources gnu_sources)
  if(NOT sources)
    set(sources ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${VC_NAME} STATIC ${sources})
  target_include_directories(${VC_NAME} PUBLIC ${CMAKE_SOURCE_DIR})
  if(gnu_sources)
    velmora_gnu_objects(${VC_NAME} "${gnu_sources}" "${VC_DEPS};${VC_PRIVATE_DEPS}")
  endif()
  target_compile_options(${VC_NAME} PRIVATE ${VELMORA_WARNINGS})
  target_link_libraries(${VC_NAME} PUBLIC ${VC_DEPS} PRIVATE ${VC_PRIVATE_DEPS})
  # A library that builds on the whole document model (it, or a library that does, among its
  # public dependencies) takes the holders that precompile the model's header.
  set(holder velmora_pch)
  set(test_holder velmora_test_pch)
  get_property(doc_users GLOBAL PROPERTY VELMORA_DOC_PCH_USERS)
  foreach(dep ${VC_DEPS})
    if(dep MATCHES "^velmora_doc(_document|_text)?$" OR dep IN_LIST doc_users)
      set(holder velmora_doc_pch)
      set(test_holder velmora_doc_test_pch)
      set_property(GLOBAL APPEND PROPERTY VELMORA_DOC_PCH_USERS ${VC_NAME})
      break()
    endif()
  endforeach()
  velmora_checked_optimized(${VC_NAME} ${holder} "${VC_OPTIMIZE};${VC_OPTIMIZE_TESTS}" ${VC_CHECKED} pch)
  velmora_speed_up(${VC_NAME} ${pch} "${VC_UNITY_BATCH}")

  if(VELMORA_TESTS)
    file(GLOB tests CONFIGURE_DEPENDS ${root}/tests/*.cpp)
    if(tests)
      set(exe ${VC_NAME}_tests)
      add_executable(${exe} ${tests})
      target_compile_options(${exe} PRIVATE ${VELMORA_TEST_WARNINGS})
      target_compile_definitions(${exe} PRIVATE VELMORA_TEST_DATA="${root}/tests/data")
      target_link_libraries(${exe} PRIVATE ${VC_NAME} ${VC_PRIVATE_DEPS} ${VC_TEST_DEPS}
                            GTest::gtest GTest::gtest_main GTest::gmock)
      velmora_checked_optimized(${exe} ${test_holder} "${VC_OPTIMIZE_TESTS}" ${VC_CHECKED} test_pch)
      velmora_speed_up(${exe} ${test_pch} "${VC_UNITY_BATCH}")
      set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
      set_property(GLOBAL APPEND PROPERTY VELMORA_PROGRAMS ${exe})
      # One CTest test per executable: a sanitizer process per test case costs more than the case.
      # It keeps a core busy: two of CTest's slots (scripts/test gives two a core; the end-to-end
      # tests, which mostly wait, take one).
      add_test(NAME ${VC_NAME} COMMAND ${exe} --gtest_brief=1)
      set_tests_properties(${VC_NAME} PROPERTIES TIMEOUT 1800 PROCESSORS 2)
      velmora_test_cost(${VC_NAME})
    endif()
  endif()

  if(VELMORA_BENCH)
    file(GLOB benches CONFIGURE_DEPENDS ${root}/bench/*.cpp)
    foreach(bench ${benches})
      get_filename_component(stem ${bench} NAME_WE)
      add_executable(${VC_NAME}_bench_${stem} ${bench})
      # Benchmarks may share the tests' fixtures and helpers.
      target_compile_definitions(${VC_NAME}_bench_${stem} PRIVATE VELMORA_TEST_DATA="${root}/tests/data")
      target_link_libraries(${VC_NAME}_bench_${stem} PRIVATE ${VC_NAME} ${VC_PRIVATE_DEPS} ${VC_TEST_DEPS}
                            benchmark::benchmark)
      set_target_properties(${VC_NAME}_bench_${stem} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
      set_property(GLOBAL APPEND PROPERTY VELMORA_PROGRAMS ${VC_NAME}_bench_${stem})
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
      set_property(GLOBAL APPEND PROPERTY VELMORA_PROGRAMS fuzz_${stem})
    endforeach()
  endif()
endfunction()

function(velmora_interface)
  cmake_parse_arguments(VI "" "NAME" "LIBS" ${ARGN})
  add_library(${VI_NAME} INTERFACE)
  target_link_libraries(${VI_NAME} INTERFACE ${VI_LIBS})
endfunction()
