# The idle cost of VoltaroMac beside a bare Qt event loop: bench/idle-app.sh
# runs both for 60 seconds in a temporary home and compares resident memory
# and voluntary context switches (wake-ups).
find_package(Qt6 REQUIRED COMPONENTS Core)
add_executable(voltaro-qt-idle-baseline QtIdleBaseline.cpp)
voltaro_defaults(voltaro-qt-idle-baseline)
target_compile_definitions(voltaro-qt-idle-baseline PRIVATE QT_NO_KEYWORDS)
target_link_libraries(voltaro-qt-idle-baseline PRIVATE Qt6::Core)
