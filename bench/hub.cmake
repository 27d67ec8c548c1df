find_package(OpenSSL 3 REQUIRED)
# The floor and naive references call OpenSSL directly.
voltaro_bench(hub_bench SOURCES HubBench.cpp LIBS voltaro_hub OpenSSL::Crypto)
