# The browser route beside the direct route on a loopback engine whose results a script builds.
if(TARGET browser)
    add_executable(browser_route_bench ${CMAKE_CURRENT_LIST_DIR}/browser_route_bench.cpp)
    target_link_libraries(browser_route_bench PRIVATE browser Qt6::Gui PkgConfig::HTTPLIB)
endif()
