target_sources(torquinal_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ldlt.cpp
)
