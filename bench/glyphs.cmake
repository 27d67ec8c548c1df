find_package(Qt6 REQUIRED COMPONENTS Gui)
voltaro_bench(glyphs_bench SOURCES GlyphsBench.cpp LIBS voltaro_glyphs Qt6::Gui)
