# cmake --install: the engine's two static libraries, its one public header, a pkg-config
# file (qz.pc) and a CMake package (find_package(qz) gives qz::qz).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QZ_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/qz)
set(QZ_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS qz qzplatform EXPORT qzTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT qzTargets NAMESPACE qz:: DESTINATION ${QZ_CMAKE_DIR})

configure_package_config_file(cmake/qzConfig.cmake.in ${PROJECT_BINARY_DIR}/qzConfig.cmake
  INSTALL_DESTINATION ${QZ_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qzConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qzConfig.cmake ${PROJECT_BINARY_DIR}/qzConfigVersion.cmake
  DESTINATION ${QZ_CMAKE_DIR})

# The libraries are static, so a program also links what they use: SDL2 as a
# pkg-config package, the thread library as a flag. The file finds its prefix from where it
# lies, so an install moved elsewhere (or made with --prefix) still works.
set(QZ_PC_REQUIRES_PRIVATE "libpng libjpeg zlib freetype2 fontconfig")
if(QZ_WITH_SDL)
  list(APPEND QZ_PC_REQUIRES_PRIVATE sdl2)
endif()
list(JOIN QZ_PC_REQUIRES_PRIVATE " " QZ_PC_REQUIRES_PRIVATE)
file(RELATIVE_PATH QZ_PC_TO_PREFIX /${QZ_PKGCONFIG_DIR} /)
string(REGEX REPLACE "/$" "" QZ_PC_TO_PREFIX "${QZ_PC_TO_PREFIX}")
configure_file(cmake/qz.pc.in ${PROJECT_BINARY_DIR}/qz.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qz.pc DESTINATION ${QZ_PKGCONFIG_DIR})
