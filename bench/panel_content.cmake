find_package(Qt6 REQUIRED COMPONENTS Widgets)
voltaro_bench(panel_content_bench SOURCES PanelContentBench.cpp ${PROJECT_SOURCE_DIR}/tools/probe/PanelScenes.cpp
  LIBS voltaro_panel_views Qt6::Widgets)
target_compile_definitions(panel_content_bench PRIVATE QT_NO_KEYWORDS)
