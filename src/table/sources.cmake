target_sources(torquinal_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/any_col_head.cpp
  ${CMAKE_CURRENT_LIST_DIR}/any_column.cpp
  ${CMAKE_CURRENT_LIST_DIR}/data_col_head.cpp
  ${CMAKE_CURRENT_LIST_DIR}/data_column.cpp
  ${CMAKE_CURRENT_LIST_DIR}/heading_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/table_latex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/table_plot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/table_print.cpp
  ${CMAKE_CURRENT_LIST_DIR}/table_read.cpp
)
