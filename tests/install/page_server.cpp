// A results server for the installed command-line checker: answers every GET on a free port of
// 127.0.0.1 with a results page whose one highlight is found in no article of the test, prints the port on
// a line of its own and serves until it is ended.

#include <httplib.h>

#include <cstdio>

int main() {
    httplib::Server server;
    server.Get(".*", [](const httplib::Request&, httplib::Response& response) {
        // Every engine's results container around one result, so that any engine reads the page.
        response.set_content("<html><body><div id=\"content_left\" class=\"results\"><div id=\"rso\"><ul "
                             "class=\"result\"><li class=\"res-list\"><h3><a href=\"http://example.org/\">例子</a>"
                             "</h3><em>与本文毫无关系的另外一段话</em></li></ul></div></div></body></html>",
                             "text/html; charset=utf-8");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0)
        return 1;
    std::printf("%d\n", port);
    std::fflush(stdout);
    return server.listen_after_bind() ? 0 : 1;
}
