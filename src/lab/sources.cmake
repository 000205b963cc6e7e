target_sources(torquinal_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/eos_lab.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fitter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/svd.cpp
)
