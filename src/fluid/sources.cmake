target_sources(torquinal_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/a_2p_eos.cpp
  ${CMAKE_CURRENT_LIST_DIR}/a_2p_eos_services.cpp
  ${CMAKE_CURRENT_LIST_DIR}/charz_user.cpp
  ${CMAKE_CURRENT_LIST_DIR}/charzation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/comp_library.cpp
  ${CMAKE_CURRENT_LIST_DIR}/compnent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dist_cut.cpp
  ${CMAKE_CURRENT_LIST_DIR}/eos.cpp
  ${CMAKE_CURRENT_LIST_DIR}/eos_models.cpp
  ${CMAKE_CURRENT_LIST_DIR}/eos_user.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gamma_dis.cpp
  ${CMAKE_CURRENT_LIST_DIR}/iter_stats.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mw_sg_correlation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/num_constants.cpp
  ${CMAKE_CURRENT_LIST_DIR}/twu_props.cpp
)
