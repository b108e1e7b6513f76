# Debian packages from the install components (cpack, or `cmake --workflow --preset
# package`): "nokra" holds the shared library and both tools, "nokra-dev" the headers,
# the CMake package and nokra.pc. Configure with BUILD_SHARED_LIBS=ON and
# CMAKE_INSTALL_PREFIX=/usr (the package preset does both).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nokra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Japanese text encodings, byte and UTF-16 strings, files and settings")
set(CPACK_PACKAGE_CONTACT "nokra maintainers <maintainers@nokra.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/packages)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME nokra)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEV_PACKAGE_NAME nokra-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
    "nokra (= ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})")
# Run-time dependencies (libc, libstdc++) from dpkg-shlibdeps; the runtime package
# declares its library (shlibs) and lets ldconfig run on install and removal.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

include(CPack)
cpack_add_component(runtime DISPLAY_NAME "Library and tools" DESCRIPTION
  "A C++20 library for byte and UTF-16 text: Shift_JIS, EUC-JP, ISO-2022-JP, UTF-8 and
UTF-16 conversions, kana and width conversion, escaping, mail encodings, time values,
file streams with locks, settings files, a trace log and synchronization; with the
tools encoding-setter and nokra.")
cpack_add_component(dev DISPLAY_NAME "Development files" DEPENDS runtime DESCRIPTION
  "Headers, the CMake package (find_package(nokra)) and nokra.pc for programs that use
the nokra library.")
