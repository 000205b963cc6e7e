target_sources(torquinal_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/eos_solver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/flash.cpp
  ${CMAKE_CURRENT_LIST_DIR}/flash_report.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lbc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ldlt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pvt_cell.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rachford_rice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/split_iteration.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stability_iteration.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stability_tests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tension.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tpz_set.cpp
  ${CMAKE_CURRENT_LIST_DIR}/viscometer.cpp
)
