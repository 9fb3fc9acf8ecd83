# Installation, the CMake package and pkg-config file for hosts built against
# the interfaces and the reference host, the system registry manifest, and the
# Debian package.
include(CMakePackageConfigHelpers)

set(KTX_PACKAGE ktx_level_dd)
set(KTX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/${KTX_PACKAGE})
set(KTX_REGISTRY_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/ktx/registry)

set_target_properties(ktx_host PROPERTIES EXPORT_NAME host)
set_target_properties(ktx_refhost PROPERTIES EXPORT_NAME refhost)
set_target_properties(ktx_loader PROPERTIES EXPORT_NAME loader)
if(KTX_STRICT)
  # The installed libraries and plug-in carry the sanitizers' instrumentation:
  # a program that links them or loads the plug-in needs their run-times.
  target_link_options(ktx_host INTERFACE $<INSTALL_INTERFACE:-fsanitize=address,undefined>)
endif()

install(TARGETS ddhost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ${KTX_PLUGIN_NAME} LIBRARY DESTINATION ${KTX_PLUGIN_INSTALL_DIR})
install(TARGETS ktx_host ktx_refhost ktx_loader EXPORT ktx_targets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/host ${PROJECT_SOURCE_DIR}/refhost
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ktx FILES_MATCHING PATTERN "*.h")
install(FILES ${PROJECT_SOURCE_DIR}/tools/plugin_library.h ${PROJECT_SOURCE_DIR}/tools/discovery.h
              ${PROJECT_SOURCE_DIR}/tools/elf_sections.h ${PROJECT_SOURCE_DIR}/tools/values.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ktx/tools)

install(EXPORT ktx_targets NAMESPACE ktx:: FILE ${KTX_PACKAGE}Targets.cmake DESTINATION ${KTX_CMAKE_DIR})
set(KTX_PLUGIN_INSTALL_FILE ${KTX_PLUGIN_INSTALL_DIR}/${KTX_PLUGIN_NAME}.so)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/config.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/${KTX_PACKAGE}Config.cmake
  INSTALL_DESTINATION ${KTX_CMAKE_DIR}
  PATH_VARS KTX_PLUGIN_INSTALL_FILE KTX_PLUGIN_INSTALL_DIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/${KTX_PACKAGE}ConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${KTX_PACKAGE}Config.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/${KTX_PACKAGE}ConfigVersion.cmake
        DESTINATION ${KTX_CMAKE_DIR})

# pkg-config: the headers and the reference host with the loader. The
# variable "plugin" names the installed plug-in.
configure_file(${CMAKE_CURRENT_LIST_DIR}/pkgconfig.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${KTX_PACKAGE}.pc.in @ONLY)
install(CODE "
  file(READ \"${CMAKE_CURRENT_BINARY_DIR}/${KTX_PACKAGE}.pc.in\" text)
  string(REPLACE \"%PREFIX%\" \"\${CMAKE_INSTALL_PREFIX}\" text \"\${text}\")
  file(WRITE \"${CMAKE_CURRENT_BINARY_DIR}/install-time/${KTX_PACKAGE}.pc\" \"\${text}\")
  file(INSTALL \"${CMAKE_CURRENT_BINARY_DIR}/install-time/${KTX_PACKAGE}.pc\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\")")

# The system registry manifest: what registering writes, for the plug-in at
# its installed place. The prefix is known only when installing.
file(STRINGS ${PROJECT_SOURCE_DIR}/resources/classes.txt KTX_CLASS_LINES REGEX "=")
set(KTX_MANIFEST_CLASSES "")
foreach(line ${KTX_CLASS_LINES})
  if(NOT line MATCHES "^Library=")
    string(APPEND KTX_MANIFEST_CLASSES "Class.${line}\n")
  endif()
endforeach()
install(CODE "
  file(WRITE \"${CMAKE_CURRENT_BINARY_DIR}/install-time/${KTX_PLUGIN_NAME}.manifest\"
\"Project=${KTX_PLUGIN_NAME}
Library=\${CMAKE_INSTALL_PREFIX}/${KTX_PLUGIN_INSTALL_FILE}
ThreadingModel=Apartment
${KTX_MANIFEST_CLASSES}\")
  file(INSTALL \"${CMAKE_CURRENT_BINARY_DIR}/install-time/${KTX_PLUGIN_NAME}.manifest\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${KTX_REGISTRY_INSTALL_DIR}\")")

# Debian package: everything above, installed under /usr.
set(CPACK_PACKAGE_NAME ktx-level-dd)
set(CPACK_PACKAGE_CONTACT "Plug-in maintainers <maintainers@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Level transmitter device data model plug-in, ddhost and host interfaces")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "nlohmann-json3-dev")
# ddhost print sets its text in DejaVu Sans (fontconfig substitutes a near font without it).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
set(CPACK_GENERATOR DEB)
include(CPack)
