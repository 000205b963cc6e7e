target_sources(torquinal_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ldlt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pvt_cell.cpp
  ${CMAKE_CURRENT_LIST_DIR}/viscometer.cpp
)
