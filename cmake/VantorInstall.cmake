# libvantor as a library other programs build against: a versioned SONAME, the public headers
# under include/vantor/, a pkg-config file (vantor.pc) and a CMake package (find_package(Vantor)
# giving Vantor::vantor). The build tree gets the same include/vantor/ folder, so the kit's own
# examples include the headers exactly as an outside program does.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VANTOR_VERSION 1.0.0)
set(VANTOR_SOVERSION 1)

# libvantor.so.1 -> libvantor.so.1.0.0; libvantor.so stays beside the programs, which load it
# by that name.
set_target_properties(vantor PROPERTIES VERSION ${VANTOR_VERSION} SOVERSION ${VANTOR_SOVERSION})

# Every header of engine/include/ is public, with the binary interface they stand on (com.h).
file(GLOB VANTOR_PUBLIC_HEADERS CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/engine/include/*.h ${CMAKE_SOURCE_DIR}/engine/include/*.hpp)
list(APPEND VANTOR_PUBLIC_HEADERS ${CMAKE_SOURCE_DIR}/com/com.h ${CMAKE_SOURCE_DIR}/com/typeinfo.h)
foreach(h ${VANTOR_PUBLIC_HEADERS})
  get_filename_component(name ${h} NAME)
  configure_file(${h} ${CMAKE_BINARY_DIR}/include/vantor/${name} COPYONLY)
endforeach()

target_include_directories(vantor INTERFACE
  $<BUILD_INTERFACE:${CMAKE_BINARY_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_link_libraries(vantor INTERFACE PkgConfig::SDL2)
add_library(Vantor::vantor ALIAS vantor)

# The system layer is the engine's own shared library (one copy of the system's state per
# process); it is private to the engine, so it lives in a folder of its own.
set(VANTOR_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/vantor)
set_target_properties(vantor PROPERTIES INSTALL_RPATH "\$ORIGIN;\$ORIGIN/vantor")

install(TARGETS vantor EXPORT VantorTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT vantor NAMELINK_COMPONENT vantor_dev)
install(TARGETS kvsystem LIBRARY DESTINATION ${VANTOR_PRIVATE_LIBDIR} COMPONENT vantor)
install(FILES ${VANTOR_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vantor COMPONENT vantor_dev)

# pkg-config: paths relative to the file, so a moved or staged prefix still works.
file(RELATIVE_PATH VANTOR_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
set(VANTOR_PC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
set(VANTOR_PC_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
configure_file(${CMAKE_SOURCE_DIR}/cmake/vantor.pc.in ${CMAKE_BINARY_DIR}/pkgconfig/vantor.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/vantor.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT vantor_dev)

set(VANTOR_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Vantor)
install(EXPORT VantorTargets NAMESPACE Vantor:: DESTINATION ${VANTOR_CMAKEDIR} COMPONENT vantor_dev)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/VantorConfig.cmake.in
  ${CMAKE_BINARY_DIR}/cmake/VantorConfig.cmake INSTALL_DESTINATION ${VANTOR_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/cmake/VantorConfigVersion.cmake
  VERSION ${VANTOR_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/cmake/VantorConfig.cmake ${CMAKE_BINARY_DIR}/cmake/VantorConfigVersion.cmake
  DESTINATION ${VANTOR_CMAKEDIR} COMPONENT vantor_dev)
