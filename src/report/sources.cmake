target_sources(torquinal_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/gnuplot_script.cpp
  ${CMAKE_CURRENT_LIST_DIR}/latex_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plot_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report_script.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reporter.cpp
)
