# The command-line checker: its argument parsing and runs in a library that tests
# link, and the executable around it. Links the core only, no window toolkit.
find_package(Threads REQUIRED)
find_package(CLI11 2.1 CONFIG REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)

add_library(cli_core STATIC
    ${CMAKE_CURRENT_LIST_DIR}/cli_options.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cli_run.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cli_batch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cli_library.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cli_article.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cli_history.cpp
)
target_include_directories(cli_core PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(cli_core PUBLIC checks library Threads::Threads PRIVATE CLI11::CLI11 nlohmann_json::nlohmann_json)

add_executable(originality-cli ${CMAKE_CURRENT_LIST_DIR}/cli_main.cpp)
target_link_libraries(originality-cli PRIVATE cli_core)
# The browser route, where the build has the web engine; Qt starts only when a route asks for it.
if(TARGET browser)
    target_link_libraries(originality-cli PRIVATE browser)
    target_compile_definitions(originality-cli PRIVATE ORIGINALITY_WITH_BROWSER)
endif()
