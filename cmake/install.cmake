# Install rules: the public headers, the two static libraries, a CMake package (vantrel::vantrel
# through find_package) and a pkg-config file, plus the shaders a program needs at run time.
#
# The headers go to include/vantrel/ rather than straight into include/: raymath.h, glad/gl.h and
# KHR/khrplatform.h are names other packages install too, and under a shared prefix such as
# /usr/local ours would overwrite theirs or be shadowed by them. Both package files put
# include/vantrel on the include path, so a program writes #include "vantrel.h" whichever way it
# consumes vantrel, add_subdirectory included.
#
# glad stays its own archive, libvantrel_glad.a, next to libvantrel.a: it is generated C that
# builds with its own flags, the build tree and its tests already link it as a separate target,
# and the package files carry the link order (vantrel before glad), so no consumer spells it.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VANTREL_INSTALL_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}/vantrel")
set(VANTREL_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/vantrel")
set(VANTREL_INSTALL_ASSETSDIR "${CMAKE_INSTALL_DATADIR}/vantrel/assets")

# vantrel_flags is not installed: it reaches vantrel only as $<BUILD_INTERFACE:...>, so the
# exported target carries none of our warning or assertion flags into a consumer's build.
install(TARGETS vantrel vantrel_glad
  EXPORT vantrelTargets
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  INCLUDES DESTINATION "${VANTREL_INSTALL_INCLUDEDIR}")
install(FILES include/vantrel.h include/raymath.h DESTINATION "${VANTREL_INSTALL_INCLUDEDIR}")
install(DIRECTORY "${VANTREL_GLAD_DIR}/include/" DESTINATION "${VANTREL_INSTALL_INCLUDEDIR}")

# The shader sources are read at run time relative to the working directory ("assets/quad.vert"),
# so a program runs from share/vantrel, or copies the directory next to itself.
# Every shader in assets/, so a renderer added later ships its shaders too; images are the
# application's own and stay out.
install(DIRECTORY assets/ DESTINATION "${VANTREL_INSTALL_ASSETSDIR}"
  FILES_MATCHING PATTERN "*.vert" PATTERN "*.frag")

install(EXPORT vantrelTargets
  NAMESPACE vantrel::
  DESTINATION "${VANTREL_INSTALL_CMAKEDIR}")
configure_package_config_file(cmake/vantrelConfig.cmake.in
  "${PROJECT_BINARY_DIR}/vantrelConfig.cmake"
  INSTALL_DESTINATION "${VANTREL_INSTALL_CMAKEDIR}"
  PATH_VARS VANTREL_INSTALL_ASSETSDIR)
# 0.x releases may break the interface with every minor version, so 0.1 does not satisfy 0.2.
write_basic_package_version_file("${PROJECT_BINARY_DIR}/vantrelConfigVersion.cmake"
  COMPATIBILITY SameMinorVersion)
install(FILES "${PROJECT_BINARY_DIR}/vantrelConfig.cmake"
              "${PROJECT_BINARY_DIR}/vantrelConfigVersion.cmake"
  DESTINATION "${VANTREL_INSTALL_CMAKEDIR}")

# The pkg-config file finds its prefix from its own location (${pcfiledir}), so an installed tree
# still works after `cmake --install --prefix`, DESTDIR staging or a move.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(VANTREL_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH vantrel_pc_up "/root/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/root")
  string(REGEX REPLACE "/$" "" vantrel_pc_up "${vantrel_pc_up}")
  set(VANTREL_PC_PREFIX "\${pcfiledir}/${vantrel_pc_up}")
endif()
foreach(dir INCLUDEDIR LIBDIR DATADIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(VANTREL_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(VANTREL_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
configure_file(cmake/vantrel.pc.in "${PROJECT_BINARY_DIR}/vantrel.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/vantrel.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
