target_sources(voltaro-probe PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ProbeAccessories.cpp)
target_link_libraries(voltaro-probe PRIVATE voltaro_accessories voltaro_linux_accessories Qt6::Core Qt6::DBus)
