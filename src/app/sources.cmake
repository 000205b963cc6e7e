target_sources(torquinal_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/file_dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program.cpp
)
