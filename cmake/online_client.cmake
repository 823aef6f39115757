# The online client's HTTPS and secure-WebSocket code (Beast and Asio over
# libssl) is built where there are sockets; without it (the browser) each of
# its classes that the rest of the game names is a stand-in from
# <name>_offline.cpp that answers that the network is unavailable, so the
# game plays exactly as the desktop does offline.
if(EMSCRIPTEN)
  set(_qv_online_default OFF)
else()
  set(_qv_online_default ON)
endif()
option(QV_ONLINE_CLIENT "Build the online client's HTTPS and WebSocket transports" ${_qv_online_default})

set(QV_ONLINE_ONLY_SOURCES
    net/online/android_https_phase_probe.cpp
    net/online/desktop_oidc_login.cpp
    net/online/https_session.cpp
    net/online/production_http_transport.cpp
    net/online/production_http_transport_android.cpp
    net/transport/http_request.cpp
    net/transport/net_context.cpp
    net/transport/tls_server_settings.cpp
    net/transport/tls_socket_stream.cpp
    net/transport/websocket_client.cpp
    net/transport/websocket_listener.cpp)

if(TARGET qv_net)
  get_target_property(_qv_net_sources qv_net SOURCES)
  set(_kept)
  foreach(_src IN LISTS _qv_net_sources)
    file(RELATIVE_PATH _rel "${CMAKE_SOURCE_DIR}" "${_src}")
    if(_rel MATCHES "_offline\\.cpp$")
      set(_online_only FALSE)
      set(_stand_in TRUE)
    else()
      set(_stand_in FALSE)
      list(FIND QV_ONLINE_ONLY_SOURCES "${_rel}" _at)
      if(_at GREATER_EQUAL 0)
        set(_online_only TRUE)
      else()
        set(_online_only FALSE)
      endif()
    endif()
    if((QV_ONLINE_CLIENT AND NOT _stand_in) OR (NOT QV_ONLINE_CLIENT AND NOT _online_only))
      list(APPEND _kept "${_src}")
    endif()
  endforeach()
  set_property(TARGET qv_net PROPERTY SOURCES ${_kept})
endif()
