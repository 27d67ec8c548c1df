find_package(Qt6 REQUIRED COMPONENTS Gui)
voltaro_bench(menubar_bench SOURCES MenubarBench.cpp LIBS voltaro_glyphs Qt6::Gui)
