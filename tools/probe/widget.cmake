# voltaro-probe widget: renders the desktop widget to a PNG file.
find_package(Qt6 REQUIRED COMPONENTS Gui)
target_sources(voltaro-probe PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ProbeWidget.cpp)
target_link_libraries(voltaro-probe PRIVATE voltaro_widget_views voltaro_power voltaro_linux_power
  voltaro_linux_hostname Qt6::Gui)
