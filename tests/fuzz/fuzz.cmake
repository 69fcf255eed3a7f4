# The libFuzzer programs fuzz_<target> (tests/fuzz/targets.h), built by the `fuzz` preset: every
# source is instrumented for the fuzzer (-fsanitize=fuzzer-no-link in the preset's flags) and each
# program links libFuzzer's main.
include("${PROJECT_SOURCE_DIR}/tests/fuzz/targets.cmake")
drive_reliability_library(fuzz_targets)
set(fuzz_programs scene_data script store services console report junit)
# The events file is the window's.
if(TARGET window_view)
  list(APPEND fuzz_programs events)
endif()
foreach(target ${fuzz_programs})
  add_executable(fuzz_${target} "${PROJECT_SOURCE_DIR}/tests/fuzz/entry/fuzz_entry.cpp")
  target_compile_definitions(fuzz_${target} PRIVATE DRIVE_FUZZ_TARGET=${target})
  target_link_libraries(fuzz_${target} PRIVATE fuzz_targets "$<LINK_LIBRARY:WHOLE_ARCHIVE,app>")
  target_link_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
endforeach()
