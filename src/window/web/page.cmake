# drive-window as the browser page's game: drive-window.js, .wasm and .data (the scenes, our pictures
# and the DejaVu font, preloaded into the page's file system at the paths below), beside the page of
# web/ in page/ of the build.
set(page_dir "${PROJECT_BINARY_DIR}/page")
set(font "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
target_compile_definitions(drive-window PRIVATE DRIVE_DEFAULT_SCENES="/scenes" DRIVE_DEFAULT_ASSETS="/assets")
set_target_properties(drive-window PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${page_dir}" SUFFIX ".js")
target_link_options(drive-window PRIVATE
  -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sTOTAL_STACK=1MB
  # The progress database lives in IndexedDB through the file system's IDBFS (web/page.js mounts it).
  -lidbfs.js -sFORCE_FILESYSTEM=1 "-sEXPORTED_RUNTIME_METHODS=['FS','ccall']"
  # SDL's audio resumes the page's audio context on the first touch, click or key (a file, as the
  # names begin with a dollar sign).
  "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_CURRENT_LIST_DIR}/library_funcs.json"
  "SHELL:--preload-file ${PROJECT_SOURCE_DIR}/scenes@/scenes"
  "SHELL:--preload-file ${PROJECT_SOURCE_DIR}/assets@/assets"
  "SHELL:--preload-file ${font}@/fonts/DejaVuSans.ttf")
set_property(TARGET drive-window APPEND PROPERTY LINK_DEPENDS "${font}")
# The page itself: our own files, copied beside the game.
file(GLOB page_files CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/web/*.html" "${PROJECT_SOURCE_DIR}/web/*.js"
     "${PROJECT_SOURCE_DIR}/web/*.css" "${PROJECT_SOURCE_DIR}/web/*.svg")
add_custom_target(web_page ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory "${page_dir}"
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${page_files} "${page_dir}/"
  DEPENDS ${page_files})
