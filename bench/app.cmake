# The idle cost of VoltaroMac beside two baselines, a bare Qt event loop and a
# minimal Qt Widgets tray program: bench/idle-app.sh runs them together in a
# temporary home with mocked system services and compares memory, threads,
# wake-ups and CPU time.
find_package(Qt6 REQUIRED COMPONENTS Core Widgets)
add_executable(voltaro-qt-idle-baseline QtIdleBaseline.cpp)
voltaro_defaults(voltaro-qt-idle-baseline)
target_compile_definitions(voltaro-qt-idle-baseline PRIVATE QT_NO_KEYWORDS)
target_link_libraries(voltaro-qt-idle-baseline PRIVATE Qt6::Core)
add_executable(voltaro-qt-tray-baseline QtTrayBaseline.cpp)
voltaro_defaults(voltaro-qt-tray-baseline)
target_compile_definitions(voltaro-qt-tray-baseline PRIVATE QT_NO_KEYWORDS)
target_link_libraries(voltaro-qt-tray-baseline PRIVATE Qt6::Widgets)
