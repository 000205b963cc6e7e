target_sources(torquinal_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/env_col.cpp
  ${CMAKE_CURRENT_LIST_DIR}/env_pt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/env_pt_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/env_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/env_px.cpp
  ${CMAKE_CURRENT_LIST_DIR}/env_px_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/env_px_arc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/env_px_cricondenbar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/env_px_critical.cpp
  ${CMAKE_CURRENT_LIST_DIR}/env_px_sub_steps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/env_px_trace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/env_px_walk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/envelope.cpp
  ${CMAKE_CURRENT_LIST_DIR}/envelope_commands.cpp
)
