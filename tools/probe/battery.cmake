# voltaro-probe battery: the computer's own battery as Voltaro reads it.
target_sources(voltaro-probe PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ProbeBattery.cpp)
target_link_libraries(voltaro-probe PRIVATE voltaro_power voltaro_linux_power)
