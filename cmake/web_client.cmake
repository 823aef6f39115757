# The game for the browser: quorv_client.js and .wasm with the packaged data/
# and assets/ in quorv_client.data (read at "/data" and "/assets", the page's
# working folder being "/"), started by web/index.html, which mounts the
# per-user folder on the browser's persistent storage first.
set(_qv_web_page "${CMAKE_SOURCE_DIR}/web")
set(QV_WEB_BODY_FONT /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
if(NOT EXISTS "${QV_WEB_BODY_FONT}")
  message(FATAL_ERROR "${QV_WEB_BODY_FONT} is missing: scripts/build-web installs fonts-dejavu-core")
endif()
target_link_options(quorv_client PRIVATE
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sFULL_ES3=1
  -sINITIAL_MEMORY=268435456 -sTOTAL_STACK=8388608
  -sENVIRONMENT=web -sFORCE_FILESYSTEM=1 -lidbfs.js
  -sEXPORTED_RUNTIME_METHODS=FS,IDBFS,addRunDependency,removeRunDependency
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/data@/data"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets"
  # The body text's font is the system's on the desktop (Debian's DejaVu);
  # the page carries it at the same path.
  "SHELL:--preload-file ${QV_WEB_BODY_FONT}@${QV_WEB_BODY_FONT}")
# The page and its server-side headers beside the program.
foreach(_page_file IN ITEMS index.html quorv_page.js)
  add_custom_command(TARGET quorv_client POST_BUILD
                     COMMAND ${CMAKE_COMMAND} -E copy_if_different "${_qv_web_page}/${_page_file}"
                             "$<TARGET_FILE_DIR:quorv_client>/${_page_file}")
endforeach()
# A change of the packaged files re-packs the data.
file(GLOB_RECURSE _qv_packaged CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/data/*" "${CMAKE_SOURCE_DIR}/assets/*")
set_property(TARGET quorv_client APPEND PROPERTY LINK_DEPENDS ${_qv_packaged})
