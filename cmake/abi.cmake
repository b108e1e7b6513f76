# Checks of the shared library's exported API, for shared builds (docs/abi.md).
#   check-exports  the dynamic symbols equal what the public headers declare, and the
#                  encoding setter exports them all too
#   check-abi      no incompatible change against the baseline in abi/, unless the
#                  SONAME was raised
#   abi-baseline   rewrites the baseline from this build
find_package(Python3 COMPONENTS Interpreter)
find_program(NOKRA_CLANGXX NAMES clang++ clang++-14)
add_custom_target(check-exports
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/check_exports.py
          --library $<TARGET_FILE:nokra> --include ${PROJECT_SOURCE_DIR}/include
          --compiler ${NOKRA_CLANGXX} --executable $<TARGET_FILE:encoding-setter>
  DEPENDS nokra encoding-setter
  COMMENT "Comparing the exported symbols with the public headers"
  VERBATIM USES_TERMINAL)
foreach(abi_action check baseline)
  if(abi_action STREQUAL "check")
    set(abi_target check-abi)
  else()
    set(abi_target abi-baseline)
  endif()
  add_custom_target(${abi_target}
    COMMAND ${PROJECT_SOURCE_DIR}/tools/abi.sh ${abi_action} $<TARGET_FILE:nokra>
            ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/abi/libnokra.abi
    DEPENDS nokra
    VERBATIM USES_TERMINAL)
endforeach()
