# voltaro-probe battery: the computer's own battery as Voltaro reads it.
target_sources(voltaro-probe PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ProbeBattery.cpp)
target_link_libraries(voltaro-probe PRIVATE voltaro_power voltaro_linux_power)

# The command's JSON on fixture machines (written for the adapter's tests).
set(probe_fixtures ${PROJECT_SOURCE_DIR}/tests/linux/power/fixtures)
add_test(NAME probe_battery_json_discharging COMMAND voltaro-probe battery --json)
set_tests_properties(probe_battery_json_discharging PROPERTIES
  ENVIRONMENT "VOLTARO_SYSFS_ROOT=${probe_fixtures}/energy-discharging"
  PASS_REGULAR_EXPRESSION "^{\"reading\":{\"level\":60,\"state\":1,\"updatedAt\":[0-9.e+]+},\"estimate\":{\"case\":\"untilEmpty\",\"seconds\":10800}}\n$")
add_test(NAME probe_battery_json_charging COMMAND voltaro-probe battery --json)
set_tests_properties(probe_battery_json_charging PROPERTIES
  ENVIRONMENT "VOLTARO_SYSFS_ROOT=${probe_fixtures}/charge-threshold"
  PASS_REGULAR_EXPRESSION "^{\"reading\":{\"level\":80,\"state\":4,\"updatedAt\":[0-9.e+]+},\"estimate\":{\"case\":\"notCharging\"}}\n$")
add_test(NAME probe_battery_json_desktop COMMAND voltaro-probe battery --json)
set_tests_properties(probe_battery_json_desktop PROPERTIES
  ENVIRONMENT "VOLTARO_SYSFS_ROOT=${probe_fixtures}/ups-desktop"
  PASS_REGULAR_EXPRESSION "^{\"reading\":null,\"estimate\":null}\n$")
add_test(NAME probe_battery_words COMMAND voltaro-probe battery)
set_tests_properties(probe_battery_words PROPERTIES
  ENVIRONMENT "VOLTARO_SYSFS_ROOT=${probe_fixtures}/charge-charging"
  PASS_REGULAR_EXPRESSION "^Battery: 75%, Charging\nTime: 1 hr 30 min until full\n$")
add_test(NAME probe_battery_bad_option COMMAND voltaro-probe battery --yaml)
set_tests_properties(probe_battery_bad_option PROPERTIES WILL_FAIL TRUE)
