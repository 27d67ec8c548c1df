# voltaro-probe desktop-devices: KDE Connect's phones and UPower's own peripherals.
target_sources(voltaro-probe PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ProbeDesktopDevices.cpp)
target_link_libraries(voltaro-probe PRIVATE voltaro_linux_desktopdevices voltaro_linux_accessories)
