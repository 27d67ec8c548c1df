# voltaro-probe ui: renders the panel's content for made-up scenes.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
target_sources(voltaro-probe PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ProbeUi.cpp ${CMAKE_CURRENT_LIST_DIR}/PanelScenes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SettingsScenes.cpp)
target_link_libraries(voltaro-probe PRIVATE voltaro_panel_views voltaro_panel voltaro_settings_views Qt6::Widgets)
# Qt's "emit" keyword macro would clash with base/Log.h.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/ProbeUi.cpp ${CMAKE_CURRENT_LIST_DIR}/SettingsScenes.cpp PROPERTIES COMPILE_DEFINITIONS QT_NO_KEYWORDS)
