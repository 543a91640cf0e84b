# The history of checks at size: 10,000 checks recorded, then `history list` of them, a segment's
# reading looked up, and a past check of 1,000 segments read back whole.
if(TARGET cli_core)
    add_executable(history_bench ${CMAKE_CURRENT_LIST_DIR}/history_bench.cpp)
    target_link_libraries(history_bench PRIVATE cli_core)
    target_include_directories(history_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
endif()
