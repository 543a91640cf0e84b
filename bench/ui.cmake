# The benchmarks time requests to the accessibility bridge over D-Bus, as a screen reader makes them.
find_package(Qt6 REQUIRED COMPONENTS DBus)

# The window's responsiveness while a run of 2,000 segments for each engine fills its grid, beside the
# same runs without a window.
add_executable(ui_bench ${CMAKE_CURRENT_LIST_DIR}/ui_bench.cpp)
set_target_properties(ui_bench PROPERTIES AUTOMOC ON)
target_link_libraries(ui_bench PRIVATE ui PkgConfig::HTTPLIB Qt6::DBus)

# A grid taking a long check's rows with the accessibility interface in use, beside without.
add_executable(grid_bench ${CMAKE_CURRENT_LIST_DIR}/grid_bench.cpp)
target_link_libraries(grid_bench PRIVATE ui Qt6::DBus)
