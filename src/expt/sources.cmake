target_sources(torquinal_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/contact_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cv_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/depletion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exp_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exp_table_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/expt_columns.cpp
  ${CMAKE_CURRENT_LIST_DIR}/expt_run.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mcm_mme.cpp
  ${CMAKE_CURRENT_LIST_DIR}/miscibility_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/miscibility_expt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/miscibility_report.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mmp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pvtz_expa.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pvtz_expt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stage_recording.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stage_saturation.cpp
)
