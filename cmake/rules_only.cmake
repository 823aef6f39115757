# The rules alone: the simulation with quorv_sim, the replay records and the
# replay verifier, without the hosts, the server or the client. The WebAssembly
# check of the golden matches builds this under emscripten and runs the
# programs under Node, where they read and write the host's files directly.
add_executable(quorv_replay_verifier "${CMAKE_SOURCE_DIR}/server/replay_verifier_main.cpp")
target_link_libraries(quorv_replay_verifier PRIVATE qv_meta_records)
if(EMSCRIPTEN)
  foreach(_program IN ITEMS quorv_sim quorv_replay_verifier)
    target_link_options(${_program} PRIVATE -sNODERAWFS=1 -sEXIT_RUNTIME=1)
  endforeach()
endif()
