find_package(Qt6 REQUIRED COMPONENTS Widgets)
voltaro_bench(history_chart_bench SOURCES HistoryChartBench.cpp LIBS voltaro_panel_views Qt6::Widgets)
