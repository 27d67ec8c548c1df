voltaro_bench(power_bench SOURCES PowerBench.cpp LIBS voltaro_power voltaro_linux_power)
target_compile_definitions(power_bench PRIVATE
  VOLTARO_POWER_FIXTURES="${PROJECT_SOURCE_DIR}/tests/linux/power/fixtures")
