# voltaro-probe history: the stored battery history, printed or drawn.
voltaro_library(voltaro_probe_history ${CMAKE_CURRENT_LIST_DIR}/HistoryReport.cpp)
target_link_libraries(voltaro_probe_history PUBLIC voltaro_alerts voltaro_model voltaro_base)

target_sources(voltaro-probe PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ProbeHistory.cpp)
target_link_libraries(voltaro-probe PRIVATE voltaro_probe_history voltaro_probe_status voltaro_panel_views
  voltaro_panel voltaro_power voltaro_linux_power voltaro_linux_hostname Qt6::Widgets)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/ProbeHistory.cpp PROPERTIES COMPILE_DEFINITIONS QT_NO_KEYWORDS)
