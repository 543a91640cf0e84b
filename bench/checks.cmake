# Engine checks: a run of 2,000 segments against a local server beside a bare libcurl loop.
if(TARGET checks)
    add_executable(check_run_bench ${CMAKE_CURRENT_LIST_DIR}/check_run_bench.cpp)
    target_link_libraries(check_run_bench PRIVATE checks PkgConfig::HTTPLIB CURL::libcurl)
endif()
# Reading results pages: the real pages (when beside the project) and pages of our own beside the
# whole-page pattern the reader replaced; peak heap; a million nested elements; 2.8 MB of highlights.
if(TARGET checks)
    find_package(LibXml2 2.9 REQUIRED)
    add_executable(page_reader_bench ${CMAKE_CURRENT_LIST_DIR}/page_reader_bench.cpp)
    target_link_libraries(page_reader_bench PRIVATE checks Boost::regex LibXml2::LibXml2)
    target_include_directories(page_reader_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
    target_compile_definitions(page_reader_bench PRIVATE
        REAL_PAGES_DIR="${PROJECT_SOURCE_DIR}/../shared/fixtures/real-pages")
endif()
# The sources of a long article grouped and ranked.
if(TARGET checks)
    add_executable(sources_bench ${CMAKE_CURRENT_LIST_DIR}/sources_bench.cpp)
    target_link_libraries(sources_bench PRIVATE checks)
endif()
