# The libFuzzer programs fuzz_<target> (tests/fuzz/targets.h), built by the `fuzz` preset: every
# source is instrumented for the fuzzer (-fsanitize=fuzzer-no-link in the preset's flags) and each
# program links libFuzzer's main.
add_library(fuzz_targets STATIC "${PROJECT_SOURCE_DIR}/tests/fuzz/targets.cpp" "${PROJECT_SOURCE_DIR}/tests/soak/monkey.cpp")
target_include_directories(fuzz_targets PUBLIC "${PROJECT_SOURCE_DIR}/tests")
target_link_libraries(fuzz_targets PUBLIC game_all nlohmann_json::nlohmann_json)
target_compile_definitions(fuzz_targets PRIVATE DRIVE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
foreach(target scene_data script store services)
  add_executable(fuzz_${target} "${PROJECT_SOURCE_DIR}/tests/fuzz/entry/fuzz_entry.cpp")
  target_compile_definitions(fuzz_${target} PRIVATE DRIVE_FUZZ_TARGET=${target})
  target_link_libraries(fuzz_${target} PRIVATE fuzz_targets "$<LINK_LIBRARY:WHOLE_ARCHIVE,app>")
  target_link_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
endforeach()
