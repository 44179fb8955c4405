include(CMakePackageConfigHelpers)

install(TARGETS NVSendError20 EXPORT NVSendError20Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES include/NVSendError20/NVSendError20.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/NVSendError20)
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

configure_file(cmake/nvsenderror20.pc.in ${CMAKE_CURRENT_BINARY_DIR}/nvsenderror20.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/nvsenderror20.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
