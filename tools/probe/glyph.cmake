# voltaro-probe glyph: renders battery glyphs to PNG files.
find_package(Qt6 REQUIRED COMPONENTS Gui)
target_sources(voltaro-probe PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ProbeGlyph.cpp ${CMAKE_CURRENT_LIST_DIR}/ProbeLook.cpp)
target_link_libraries(voltaro-probe PRIVATE voltaro_glyphs Qt6::Gui)
