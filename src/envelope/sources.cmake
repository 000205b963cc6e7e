target_sources(torquinal_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/env_col.cpp
  ${CMAKE_CURRENT_LIST_DIR}/env_pt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/env_pt_boundary_step.cpp
  ${CMAKE_CURRENT_LIST_DIR}/env_pt_critical.cpp
  ${CMAKE_CURRENT_LIST_DIR}/env_pt_dew_branch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/env_pt_extremes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/env_pt_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/env_pt_upper_part.cpp
  ${CMAKE_CURRENT_LIST_DIR}/env_pt_vapor_pressure.cpp
  ${CMAKE_CURRENT_LIST_DIR}/env_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/env_px.cpp
  ${CMAKE_CURRENT_LIST_DIR}/env_px_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/env_px_trace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/envelope.cpp
  ${CMAKE_CURRENT_LIST_DIR}/envelope_commands.cpp
)
