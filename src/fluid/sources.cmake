target_sources(torquinal_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/a_2p_eos.cpp
  ${CMAKE_CURRENT_LIST_DIR}/a_2p_eos_services.cpp
  ${CMAKE_CURRENT_LIST_DIR}/charz_user.cpp
  ${CMAKE_CURRENT_LIST_DIR}/charzation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/charzation_read.cpp
  ${CMAKE_CURRENT_LIST_DIR}/comp_col.cpp
  ${CMAKE_CURRENT_LIST_DIR}/compnent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dist_cut.cpp
  ${CMAKE_CURRENT_LIST_DIR}/eos_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/eos.cpp
  ${CMAKE_CURRENT_LIST_DIR}/eos_models.cpp
  ${CMAKE_CURRENT_LIST_DIR}/eos_user.cpp
  ${CMAKE_CURRENT_LIST_DIR}/iter_stats.cpp
  ${CMAKE_CURRENT_LIST_DIR}/num_constants.cpp
)
