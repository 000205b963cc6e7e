target_sources(torquinal_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/boundary_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/calc_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/calc_section.cpp
  ${CMAKE_CURRENT_LIST_DIR}/column_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/compare_measurement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/eos_lab.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fitter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mix_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mixture_report.cpp
  ${CMAKE_CURRENT_LIST_DIR}/note_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/option_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/state_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/svd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unit_commands.cpp
)
