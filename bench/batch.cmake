# Batches: 200 articles as one batch beside the same articles checked one at a time; memory over
# the batch.
if(TARGET cli_core)
    add_executable(batch_bench ${CMAKE_CURRENT_LIST_DIR}/batch_bench.cpp)
    target_link_libraries(batch_bench PRIVATE cli_core PkgConfig::HTTPLIB)
endif()
