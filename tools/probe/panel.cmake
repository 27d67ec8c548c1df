# voltaro-probe panel-window: draws the panel window to a PNG file.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
target_sources(voltaro-probe PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ProbePanel.cpp)
target_link_libraries(voltaro-probe PRIVATE voltaro_panel Qt6::Widgets)
