# voltaro-probe tray-icon: the tray item's pixmaps for a person to look at.
find_package(Qt6 REQUIRED COMPONENTS Gui)
target_sources(voltaro-probe PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ProbeTrayIcon.cpp)
target_link_libraries(voltaro-probe PRIVATE voltaro_tray_icon Qt6::Gui)
