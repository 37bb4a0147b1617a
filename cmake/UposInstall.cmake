# What `cmake --install` puts into the prefix: the product library with its
# soname and development link, the public headers, the pkg-config file, the
# CMake package, the configuration reference and its sample. The programs
# and the run-time modules beside the library install from their own
# folders. Nothing of the tests is installed.
include(CMakePackageConfigHelpers)

file(GLOB UPOS_PUBLIC_HEADERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/include/uposdevice/*.h)
set(UPOS_INCLUDE_SUBDIR uposdevice)
set(UPOS_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/uposdevice)

target_include_directories(uposdevice INTERFACE
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/${UPOS_INCLUDE_SUBDIR}>)
install(TARGETS uposdevice EXPORT uposdeviceTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${UPOS_PUBLIC_HEADERS}
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${UPOS_INCLUDE_SUBDIR})

install(EXPORT uposdeviceTargets NAMESPACE uposdevice:: DESTINATION ${UPOS_CMAKE_DIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/uposdeviceConfig.cmake.in
  ${CMAKE_BINARY_DIR}/uposdeviceConfig.cmake INSTALL_DESTINATION ${UPOS_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/uposdeviceConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/uposdeviceConfig.cmake ${CMAKE_BINARY_DIR}/uposdeviceConfigVersion.cmake
  DESTINATION ${UPOS_CMAKE_DIR})

# The prefix is found from the file's own place, so a prefix given at
# install time (cmake --install --prefix) holds.
file(RELATIVE_PATH UPOS_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" UPOS_PC_TO_PREFIX "${UPOS_PC_TO_PREFIX}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/uposdevice.pc.in ${CMAKE_BINARY_DIR}/uposdevice.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/uposdevice.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES ${CMAKE_SOURCE_DIR}/docs/configuration.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${UPOS_SAMPLE_CONFIG} DESTINATION ${CMAKE_INSTALL_DATADIR}/uposdevice)
