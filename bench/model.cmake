voltaro_bench(model_bench SOURCES ModelBench.cpp LIBS voltaro_model)
