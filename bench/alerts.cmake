voltaro_bench(alerts_bench SOURCES AlertsBench.cpp LIBS voltaro_alerts)
