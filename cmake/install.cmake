# The installed package. A host finds it with find_package(drive 1.0) and links drive::session (the
# game session with the whole game; drive::script adds the script language). Headers go to
# include/drive/ with their folders, which the imported targets put on the include path.
include(CMakePackageConfigHelpers)

get_property(game_modules GLOBAL PROPERTY DRIVE_MODULES)
install(TARGETS ${game_modules} game_all session script_archive script
        EXPORT driveTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/drive)
install(EXPORT driveTargets NAMESPACE drive:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/drive)

# The headers a host needs, no more: the engine and its services, the stand-ins' interfaces (what the
# ad, consent, vehicle and flight services show and answer), the game session, the script language,
# the progress store, and the gameplay controller whose state tells what is driven. Every one of them
# includes only headers of this list (tests/package checks that each compiles alone once installed).
set(drive_public_headers "")
foreach(pattern platform/*.h platform/sdk/*.h session/*.h script/*.h)
  file(GLOB found RELATIVE "${PROJECT_SOURCE_DIR}/src" CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/${pattern}")
  list(APPEND drive_public_headers ${found})
endforeach()
list(APPEND drive_public_headers core/progress_store.h gameplay/gp_gameplay.h)
foreach(header IN LISTS drive_public_headers)
  get_filename_component(folder "${header}" DIRECTORY)
  install(FILES "${PROJECT_SOURCE_DIR}/src/${header}" DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/drive/${folder})
endforeach()
# The list as the package's check reads it.
list(JOIN drive_public_headers "\n" header_list)
file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/drive-headers.txt" CONTENT "${header_list}\n")
install(FILES "${PROJECT_BINARY_DIR}/drive-headers.txt" DESTINATION ${CMAKE_INSTALL_DATADIR}/drive)

install(DIRECTORY "${PROJECT_SOURCE_DIR}/scenes/" DESTINATION ${CMAKE_INSTALL_DATADIR}/drive/scenes)
install(DIRECTORY "${PROJECT_SOURCE_DIR}/assets/" DESTINATION ${CMAKE_INSTALL_DATADIR}/drive/assets
        FILES_MATCHING PATTERN "*.svg")
install(TARGETS drive RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET drive-window)
  install(TARGETS drive-window RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

configure_package_config_file(
  "${PROJECT_SOURCE_DIR}/cmake/driveConfig.cmake.in" "${PROJECT_BINARY_DIR}/driveConfig.cmake"
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/drive
  PATH_VARS CMAKE_INSTALL_DATADIR)
write_basic_package_version_file("${PROJECT_BINARY_DIR}/driveConfigVersion.cmake"
                                 COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/driveConfig.cmake" "${PROJECT_BINARY_DIR}/driveConfigVersion.cmake"
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/drive)
