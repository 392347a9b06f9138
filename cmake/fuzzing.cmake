# Fuzz targets. Each sits beside the code it drives, as <name>.cpp holding one
# LLVMFuzzerTestOneInput, with a few seed inputs in the folder <name>_seeds beside it, and
# is declared with one line in that folder's CMakeLists.txt:
#   qv_add_fuzzer(<name> <name>.cpp [MAX_LEN <bytes>] LIBS <libraries>)
# MAX_LEN caps the inputs the fuzzer makes (otherwise the largest seed sets it): seeds longer
# than that are mutated from their start, and still replayed whole under ctest.
# A target that compares the engine with reference code from tests/ sits in tests/fuzz/.
# QV_FUZZ=ON (clang only) instruments the whole build for coverage, AddressSanitizer and
# UndefinedBehaviorSanitizer and links each target with libFuzzer into <build>/fuzzers/; the
# targets and their seed folders are listed in <build>/fuzzers.txt for scripts/fuzz.sh.
# QV_BUILD_TESTS=ON links each target with a plain main that replays its seeds under ctest.

if(QV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QV_FUZZ=ON needs clang: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
endif()

set(QV_FUZZ_LIST ${PROJECT_BINARY_DIR}/fuzzers.txt)
file(WRITE ${QV_FUZZ_LIST} "")

function(qv_add_fuzzer name source)
  cmake_parse_arguments(ARG "" "MAX_LEN" "LIBS" ${ARGN})
  set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/${name}_seeds)
  if(QV_FUZZ)
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzzers)
    file(APPEND ${QV_FUZZ_LIST} "${name} ${seeds} ${ARG_MAX_LEN}\n")
  endif()
  if(QV_BUILD_TESTS)
    add_executable(${name}_replay ${source} ${PROJECT_SOURCE_DIR}/tests/cpp/fuzz_replay_main.cpp)
    target_link_libraries(${name}_replay PRIVATE ${ARG_LIBS})
    add_test(NAME ${name}_replay COMMAND ${name}_replay ${seeds})
  endif()
endfunction()
