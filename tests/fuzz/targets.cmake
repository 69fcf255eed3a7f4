# The fuzz targets and the soak's monkey as one static library, shared by the test suites, the soak
# program and the libFuzzer programs. The report and JUnit targets read what they write with real
# parsers: gumbo (HTML5, with every parse error) and libxml2. With the window, the events target
# reads its events file.
find_package(LibXml2 REQUIRED)
pkg_check_modules(gumbo REQUIRED IMPORTED_TARGET gumbo)

set(drive_reliability_dir "${PROJECT_SOURCE_DIR}/tests")
set(drive_reliability_sources
    "${drive_reliability_dir}/soak/monkey.cpp" "${drive_reliability_dir}/fuzz/targets.cpp"
    "${drive_reliability_dir}/fuzz/console.cpp" "${drive_reliability_dir}/fuzz/writers.cpp"
    "${drive_reliability_dir}/fuzz/markup_text.cpp" "${drive_reliability_dir}/fuzz/events.cpp")

function(drive_reliability_library name)
  set(sources ${drive_reliability_sources})
  if(NOT TARGET window_view)
    list(REMOVE_ITEM sources "${drive_reliability_dir}/fuzz/events.cpp")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${drive_reliability_dir}")
  # Its users link the drive program's library whole, as its commands register themselves.
  target_link_libraries(${name} PUBLIC game_all nlohmann_json::nlohmann_json LibXml2::LibXml2 PkgConfig::gumbo)
  target_compile_definitions(${name} PRIVATE DRIVE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(TARGET window_view)
    target_link_libraries(${name} PUBLIC window_view)
    target_compile_definitions(${name} PRIVATE DRIVE_FUZZ_WINDOW)
  endif()
endfunction()
