target_sources(torquinal_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/collector.cpp
  ${CMAKE_CURRENT_LIST_DIR}/collector_commands.cpp
)
