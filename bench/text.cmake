# Text core: preparation, segmenting, splitting, search, replacement and width conversion of a
# 10 MB article, each beside a single pass over the same buffer.
add_executable(text_bench ${CMAKE_CURRENT_LIST_DIR}/text_bench.cpp)
target_link_libraries(text_bench PRIVATE text benchmark::benchmark)
# A segment against results' texts and a long library article, looking for a reworded copy.
add_executable(reworded_bench ${CMAKE_CURRENT_LIST_DIR}/reworded_bench.cpp)
target_link_libraries(reworded_bench PRIVATE text)
target_include_directories(reworded_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
target_compile_definitions(reworded_bench PRIVATE REWORDED_DIR="${PROJECT_SOURCE_DIR}/../shared/fixtures/reworded")
