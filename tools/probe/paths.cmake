# voltaro-probe paths: the install paths compiled into the programs.
target_sources(voltaro-probe PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ProbePaths.cpp)
target_link_libraries(voltaro-probe PRIVATE voltaro_linux_system)
