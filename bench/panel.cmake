find_package(Qt6 REQUIRED COMPONENTS Widgets)
voltaro_bench(panel_bench SOURCES PanelBench.cpp LIBS voltaro_panel Qt6::Widgets)
