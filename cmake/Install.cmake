include(CMakePackageConfigHelpers)

# The libraries of ours that libNVSendError20.so links and that are installed beside it, each
# with a CMake package of its own under <libdir>/cmake/<name>. A consumer's linker has to find
# them when it checks the library's own references; the CMake package finds their targets, the
# pkg-config file names them as private libraries. A new sibling goes into this list.
set(NVSE_PACKAGE_SIBLINGS WebLink)

install(TARGETS NVSendError20 EXPORT NVSendError20Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES include/NVSendError20/NVSendError20.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/NVSendError20)

# The settings library, which libNVSendError20.so links: NVSendError20::OrvaneUtilities in the
# same package, orvaneutilities.pc (below) for pkg-config.
install(TARGETS OrvaneUtilities EXPORT NVSendError20Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES include/OrvaneUtilities/OrvaneUtilities.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/OrvaneUtilities)
install(EXPORT NVSendError20Targets NAMESPACE NVSendError20::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/NVSendError20)

configure_package_config_file(cmake/NVSendError20Config.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/NVSendError20Config.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/NVSendError20)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/NVSendError20ConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/NVSendError20Config.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/NVSendError20ConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/NVSendError20)

# The pkg-config file finds the prefix from its own folder, so that the prefix can be moved.
# The system libraries the library links (libcurl, libxml2, libuuid, minizip, zlib) are not
# named: the public header uses none of them and only the shared library is installed, whose
# own dependencies name them.
file(RELATIVE_PATH NVSE_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig
     ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" NVSE_PC_TO_PREFIX "${NVSE_PC_TO_PREFIX}")
list(TRANSFORM NVSE_PACKAGE_SIBLINGS PREPEND "-l" OUTPUT_VARIABLE NVSE_PC_LIBS_PRIVATE)
list(JOIN NVSE_PC_LIBS_PRIVATE " " NVSE_PC_LIBS_PRIVATE)
string(APPEND NVSE_PC_LIBS_PRIVATE " -lOrvaneUtilities")
configure_file(cmake/nvsenderror20.pc.in ${CMAKE_CURRENT_BINARY_DIR}/nvsenderror20.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/nvsenderror20.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
configure_file(cmake/orvaneutilities.pc.in ${CMAKE_CURRENT_BINARY_DIR}/orvaneutilities.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/orvaneutilities.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
