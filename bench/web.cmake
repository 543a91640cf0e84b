# Web: the live heap of one thread over many transfers against a local server (goal: flat).
if(TARGET web)
    add_executable(transfer_heap_bench ${CMAKE_CURRENT_LIST_DIR}/transfer_heap_bench.cpp)
    target_link_libraries(transfer_heap_bench PRIVATE web PkgConfig::HTTPLIB)
endif()
