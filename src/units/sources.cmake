target_sources(torquinal_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/unit_catalogue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unit_reading.cpp
  ${CMAKE_CURRENT_LIST_DIR}/units.cpp
)
