# The browser build (emscripten) sees none of the system's packages: each
# header-only library comes from Debian's own headers through an include
# folder of its own (never the whole of /usr/include), and the compiled ones
# from the prefix that scripts/build-web fills with Debian's sources built by
# emscripten.
set(QV_WEB_DEPS "$ENV{HOME}/.cache/quorv/web-deps/prefix" CACHE PATH "Libraries compiled for the browser")
set(_qv_web_headers "${CMAKE_BINARY_DIR}/web-headers")

# Stages /usr/include/<entry>... in a folder of the package's own and writes a
# package file with one imported target over it.
function(qv_web_header_package package version target defines)
  set(_include "${_qv_web_headers}/${package}")
  file(MAKE_DIRECTORY "${_include}")
  foreach(_entry IN LISTS ARGN)
    if(NOT EXISTS "/usr/include/${_entry}")
      message(FATAL_ERROR "/usr/include/${_entry} is missing: scripts/build-web installs it")
    endif()
    if(NOT EXISTS "${_include}/${_entry}")
      file(CREATE_LINK "/usr/include/${_entry}" "${_include}/${_entry}" SYMBOLIC)
    endif()
  endforeach()
  set(_dir "${CMAKE_BINARY_DIR}/web-packages/${package}")
  file(WRITE "${_dir}/${package}Config.cmake"
       "if(NOT TARGET ${target})\n"
       "  add_library(${target} INTERFACE IMPORTED)\n"
       "  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES \"${_include}\"\n"
       "                        INTERFACE_COMPILE_DEFINITIONS \"${defines}\")\n"
       "endif()\n")
  file(WRITE "${_dir}/${package}ConfigVersion.cmake"
       "set(PACKAGE_VERSION ${version})\n"
       "if(PACKAGE_FIND_VERSION VERSION_GREATER PACKAGE_VERSION)\n"
       "  set(PACKAGE_VERSION_COMPATIBLE FALSE)\n"
       "else()\n"
       "  set(PACKAGE_VERSION_COMPATIBLE TRUE)\n"
       "endif()\n")
  set(${package}_DIR "${_dir}" CACHE PATH "" FORCE)
endfunction()

qv_web_header_package(nlohmann_json 3.11.2 nlohmann_json::nlohmann_json "" nlohmann)
qv_web_header_package(fmt 9.1.0 fmt::fmt-header-only "FMT_HEADER_ONLY=1" fmt)

set(OPENSSL_INCLUDE_DIR "${QV_WEB_DEPS}/include" CACHE PATH "" FORCE)
set(OPENSSL_CRYPTO_LIBRARY "${QV_WEB_DEPS}/lib/libcrypto.a" CACHE FILEPATH "" FORCE)

# Exceptions are caught inside every library (parsers answer error ids), so
# the browser build keeps them: emscripten's default turns every throw into an
# abort.
add_compile_options(-fexceptions)
add_link_options(-fexceptions -sALLOW_MEMORY_GROWTH=1)

# ---- the client's libraries in the browser build
if(NOT QV_RULES_ONLY)
  qv_web_header_package(glm 0.9.9 glm::glm "" glm)
  qv_web_header_package(TinyGLTF 2.5 TinyGLTF::TinyGLTF "" tiny_gltf.h)
  qv_web_header_package(Boost 1.81 Boost::headers "" boost)
  foreach(_target IN ITEMS SDL2::SDL2 Freetype::Freetype OpenAL::OpenAL PkgConfig::QV_STB PkgConfig::QV_EPOXY
                  PkgConfig::QV_IMGUI)
    add_library(${_target} INTERFACE IMPORTED)
  endforeach()
  set_target_properties(SDL2::SDL2 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${QV_WEB_DEPS}/include/SDL2"
                                              INTERFACE_LINK_LIBRARIES "${QV_WEB_DEPS}/lib/libSDL2.a")
  set_target_properties(Freetype::Freetype PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${QV_WEB_DEPS}/include/freetype2"
                                                      INTERFACE_LINK_LIBRARIES "${QV_WEB_DEPS}/lib/libfreetype.a")
  # emscripten's own OpenAL over Web Audio; GL is its WebGL 2 binding (no
  # loader, no imgui in the game).
  set_target_properties(OpenAL::OpenAL PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${EMSCRIPTEN_SYSROOT}/include/AL"
                                                  INTERFACE_LINK_OPTIONS "-lopenal")
  # stb's headers sit in a folder of their own, as Debian's stb.pc names it.
  set_target_properties(PkgConfig::QV_STB PROPERTIES INTERFACE_INCLUDE_DIRECTORIES /usr/include/stb)
  # Debian ships stb's and tinygltf's implementations compiled for the host
  # only; the browser build compiles them once from the same headers.
  add_library(qv_web_third_party STATIC "${CMAKE_SOURCE_DIR}/cmake/web_third_party.cpp")
  target_include_directories(qv_web_third_party PRIVATE /usr/include/stb "${_qv_web_headers}/TinyGLTF"
                                                        "${_qv_web_headers}/nlohmann_json")
  target_compile_options(qv_web_third_party PRIVATE -w)
  set_property(TARGET PkgConfig::QV_STB APPEND PROPERTY INTERFACE_LINK_LIBRARIES qv_web_third_party)
endif()
