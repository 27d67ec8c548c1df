# voltaro-probe status: every battery Voltaro knows, for scripts and status bars.
# The report and the follow logic are a library so the tests run them in-process.
voltaro_library(voltaro_probe_status
  ${CMAKE_CURRENT_LIST_DIR}/GroupFolderWatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PollLoop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StatusFollower.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StatusReport.cpp)
target_link_libraries(voltaro_probe_status PUBLIC voltaro_battery_rows voltaro_alerts voltaro_model voltaro_base
  Threads::Threads)

target_sources(voltaro-probe PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ProbeStatus.cpp)
target_link_libraries(voltaro-probe PRIVATE voltaro_probe_status voltaro_power voltaro_linux_power
  voltaro_linux_hostname)
