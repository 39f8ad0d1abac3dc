# What `cmake --install` puts in place:
#   <libdir>/Compressor_<identity>.so           the library (hosts load it by this name)
#   <libdir>/libquor_compressor.so              a link to it, for -lquor_compressor
#   <includedir>/quor_compressor.h              its public C header
#   <bindir>/quor                               the command-line tool (tools/CMakeLists.txt)
#   <libdir>/cmake/QuorCompressor/              find_package(QuorCompressor): QuorCompressor::compressor
#   <libdir>/pkgconfig/quor-compressor.pc       pkg-config quor-compressor
include(CMakePackageConfigHelpers)

set(QUOR_PACKAGE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/QuorCompressor")

set_target_properties(quor_compressor PROPERTIES EXPORT_NAME compressor)
install(TARGETS quor_compressor EXPORT QuorCompressorTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/quor_compressor.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(NOT WIN32)
  # The library's file has no "lib" prefix, so linkers cannot find it by a
  # plain -l name. A development link, as libfoo.so is to libfoo.so.1, lets
  # builds say -lquor_compressor; programs still load the file by its own
  # name, which is its SONAME.
  file(CREATE_LINK "${QUOR_MODULE_NAME}${CMAKE_SHARED_LIBRARY_SUFFIX}" "${PROJECT_BINARY_DIR}/libquor_compressor.so"
       SYMBOLIC)
  install(FILES "${PROJECT_BINARY_DIR}/libquor_compressor.so" DESTINATION ${CMAKE_INSTALL_LIBDIR})
  set(QUOR_PC_LIBS "-L\${libdir} -lquor_compressor")
  set(QUOR_PC_MODULE "\${libdir}/$<TARGET_FILE_NAME:quor_compressor>")
else()
  # The DLL goes to the binary directory, its import library to libdir.
  set(QUOR_PC_LIBS "\${libdir}/$<TARGET_LINKER_FILE_NAME:quor_compressor>")
  set(QUOR_PC_MODULE "\${prefix}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:quor_compressor>")
endif()

install(EXPORT QuorCompressorTargets NAMESPACE QuorCompressor:: DESTINATION ${QUOR_PACKAGE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QuorCompressorConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QuorCompressorConfig.cmake
  INSTALL_DESTINATION ${QUOR_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QuorCompressorConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QuorCompressorConfig.cmake ${PROJECT_BINARY_DIR}/QuorCompressorConfigVersion.cmake
  DESTINATION ${QUOR_PACKAGE_DIR})

# The pkg-config file names absolute directories, so it is written at install
# time, when the prefix is final (`cmake --install --prefix` may change it).
install(CODE "
  set(QUOR_PC_LIBDIR [[${CMAKE_INSTALL_LIBDIR}]])
  set(QUOR_PC_INCLUDEDIR [[${CMAKE_INSTALL_INCLUDEDIR}]])
  set(QUOR_PC_LIBS [[${QUOR_PC_LIBS}]])
  set(QUOR_PC_MODULE [[${QUOR_PC_MODULE}]])
  set(QUOR_PC_VERSION [[${PROJECT_VERSION}]])
  set(QUOR_PC_TEMPLATE [[${CMAKE_CURRENT_LIST_DIR}/quor-compressor.pc.in]])
  set(QUOR_PC_OUTPUT [[${PROJECT_BINARY_DIR}/quor-compressor.pc]])
")
install(CODE [[
  set(prefix "${CMAKE_INSTALL_PREFIX}")
  foreach(dir LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${QUOR_PC_${dir}}")
      set(QUOR_PC_FULL_${dir} "${QUOR_PC_${dir}}")
    else()
      set(QUOR_PC_FULL_${dir} "\${prefix}/${QUOR_PC_${dir}}")
    endif()
  endforeach()
  configure_file("${QUOR_PC_TEMPLATE}" "${QUOR_PC_OUTPUT}" @ONLY)
  file(INSTALL "${QUOR_PC_OUTPUT}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${QUOR_PC_LIBDIR}/pkgconfig")
]])
