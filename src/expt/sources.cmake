target_sources(torquinal_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/contact_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cv_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mcm_mme.cpp
  ${CMAKE_CURRENT_LIST_DIR}/miscibility_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/miscibility_expt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/miscibility_report.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mmp.cpp
)
