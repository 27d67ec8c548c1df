# voltaro-probe pairing-link: the pairing link of the running application, the
# text its pairing code view shows, for pairing voltaro-phone by hand.
target_sources(voltaro-probe PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ProbePairing.cpp)
target_link_libraries(voltaro-probe PRIVATE voltaro_hub voltaro_linux_hub)
