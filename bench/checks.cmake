# Engine checks: a run of 2,000 segments against a local server beside a bare libcurl loop.
if(TARGET checks)
    add_executable(check_run_bench ${CMAKE_CURRENT_LIST_DIR}/check_run_bench.cpp)
    target_link_libraries(check_run_bench PRIVATE checks PkgConfig::HTTPLIB CURL::libcurl)
endif()
# The sources of a long article grouped and ranked.
if(TARGET checks)
    add_executable(sources_bench ${CMAKE_CURRENT_LIST_DIR}/sources_bench.cpp)
    target_link_libraries(sources_bench PRIVATE checks)
endif()
