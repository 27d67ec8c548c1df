# voltaro-probe symbols: draws our symbol set to a PNG file.
find_package(Qt6 REQUIRED COMPONENTS Gui)
target_sources(voltaro-probe PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ProbeSymbols.cpp)
target_link_libraries(voltaro-probe PRIVATE voltaro_symbols Qt6::Gui)
