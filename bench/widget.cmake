find_package(Qt6 REQUIRED COMPONENTS Gui)
voltaro_bench(widget_bench SOURCES WidgetBench.cpp LIBS voltaro_widget_views Qt6::Gui)
