voltaro_bench(store_bench SOURCES StoreBench.cpp LIBS voltaro_model voltaro_testing)
