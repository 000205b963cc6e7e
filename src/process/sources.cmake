target_sources(torquinal_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/apply_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/black_oil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/black_oil_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/black_oil_eclipse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/black_oil_plots.cpp
  ${CMAKE_CURRENT_LIST_DIR}/black_oil_sensor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/collector.cpp
  ${CMAKE_CURRENT_LIST_DIR}/collector_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process_report.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sep.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sep_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sep_report.cpp
)
