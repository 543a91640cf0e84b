# The library of articles: adding 10,000 articles of about 2,000 characters, a segment's lookup and a
# whole article's, in the SQLite file and in a PostgreSQL server on loopback (started by the
# benchmark as the tests start theirs); 100,000 articles when LIBRARY_BENCH_100K is set.
if(TARGET library)
    add_executable(library_bench ${CMAKE_CURRENT_LIST_DIR}/library_bench.cpp)
    target_link_libraries(library_bench PRIVATE library PkgConfig::LIBPQ PkgConfig::HTTPLIB)
    target_include_directories(library_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/support
                                                     ${PROJECT_SOURCE_DIR}/tests/library)
endif()
