# Installs the libraries, headers, CMake package and pkg-config files.
include(CMakePackageConfigHelpers)

set(KEL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/KelBoard)

install(TARGETS KelSys KelBase KelBoard EXPORT KelBoardTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(DIRECTORY
    ${PROJECT_SOURCE_DIR}/include/KelBoard
    ${PROJECT_BINARY_DIR}/include/KelBoard
    ${PROJECT_SOURCE_DIR}/contracts/KelBase/include/KelBase
    ${PROJECT_BINARY_DIR}/contracts/KelBase/include/KelBase
    ${PROJECT_SOURCE_DIR}/contracts/KelSys/include/KelSys
    ${PROJECT_BINARY_DIR}/contracts/KelSys/include/KelSys
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")

install(EXPORT KelBoardTargets NAMESPACE KelBoard:: DESTINATION ${KEL_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KelBoardConfig.cmake.in
  ${PROJECT_BINARY_DIR}/KelBoardConfig.cmake INSTALL_DESTINATION ${KEL_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KelBoardConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KelBoardConfig.cmake
              ${PROJECT_BINARY_DIR}/KelBoardConfigVersion.cmake
  DESTINATION ${KEL_CMAKE_DIR})

# One relocatable .pc file per library, each requiring the layer below it.
file(RELATIVE_PATH KEL_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" KEL_PC_TO_PREFIX "${KEL_PC_TO_PREFIX}")
function(kel_pkgconfig lib name description requires)
  set(PC_NAME ${name})
  set(PC_DESCRIPTION ${description})
  set(PC_REQUIRES ${requires})
  set(PC_LIB ${lib})
  string(TOLOWER ${lib} file)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/kel.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/${file}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${file}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()
kel_pkgconfig(KelSys KelSys "System-services layer of the KelBoard library" "")
kel_pkgconfig(KelBase KelBase "Base node and parser layer of the KelBoard library" "kelsys")
kel_pkgconfig(KelBoard KelBoard "Reads FPGA board definition files and finds boards on disk" "kelbase")

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
