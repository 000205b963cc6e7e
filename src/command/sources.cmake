target_sources(torquinal_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/directives.cpp
  ${CMAKE_CURRENT_LIST_DIR}/key_user.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keyword.cpp
)
