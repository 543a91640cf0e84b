// Pictures of a finished check, for tools/screenshot.sh: the main window after the engines checked
// the sample article against local fake engines and a scratch library holding a passage of it
// (marks in the article, values with and without coverage), and the HTML report of that check as
// the web engine renders it.
//
//   ui_result_shots WINDOW.png REPORT.png [REPORT.html]

#include "gui_test_support.h"

#include "checks/library_adding.h"
#include "config/network_settings.h"
#include "config/settings_file.h"
#include "text/codepage.h"
#include "ui/qt_text.h"
#include "ui/sample_article.h"
#include "ui/main_window.h"
#include "ui/sources_tab.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

#include <atomic>
#include <cstdio>
#include <memory>

namespace {

// One engine played on 127.0.0.1: every query's own text comes back highlighted once, twice or
// not at all (a fixed choice per segment), and the `emptyAt`-th query gets an empty page, which
// the engine's block message asks about (answered OK: the segment goes unchecked).
// The pages that the fake engines' results name: the same three under each engine's own link form.
struct KnownPage {
    const char* title;
    const char* address; // without the scheme
};
constexpr KnownPage KnownPages[] = {{"春日随笔_简书", "www.jianshu.com/p/a1b2c3"},
                                    {"早春的清晨 - 散文网", "www.sanwen.example/a/7.html"},
                                    {"写给春天的信_知乎专栏", "zhuanlan.zhihu.com/p/123"}};

// One result in the engine's markup: its container item, title link, snippet and displayed address.
std::string resultItem(EngineId engine, const std::string& title, const std::string& address, int n,
                       const std::string& snippet) {
    const std::string link = engine == EngineId::Google    ? "/url?q=https://" + address + "&amp;sa=U"
                             : engine == EngineId::So360   ? "https://www.so.com/link?m=e" + std::to_string(n)
                             : engine == EngineId::Sogou   ? "/link?url=hedJ" + std::to_string(n)
                             : engine == EngineId::Weixin  ? "/link?url=dn9a" + std::to_string(n)
                             : engine == EngineId::Toutiao ? "/search/jump?url=https%3A%2F%2F" + address
                             : engine == EngineId::Bing    ? "https://" + address
                                                           : "http://www.baidu.com/link?url=Bd" + std::to_string(n);
    const char* item = engine == EngineId::Baidu   ? "<div class=\"result c-container\">"
                       : engine == EngineId::So360 ? "<li class=\"res-list\">"
                       : engine == EngineId::Sogou ? "<div class=\"vrwrap\">"
                       : engine == EngineId::Bing  ? "<li class=\"b_algo\">"
                                                   : "<div class=\"g\">";
    if (engine == EngineId::Bing) // the address above the title, the snippet a paragraph
        return std::string(item) + "<div class=\"b_tpcn\"><cite>" + address + "</cite></div><h2><a href=\"" + link +
               "\">" + title + "</a></h2><div class=\"b_caption\"><p>" + snippet + "</p></div></li>";
    if (engine == EngineId::Weixin) // the account where others show an address
        return "<li><div class=\"txt-box\"><h3><a href=\"" + link + "\">" + title +
               "</a></h3><p class=\"txt-info\">" + snippet + "</p><div class=\"s-p\"><span class=\"all-time-y2\">" +
               address.substr(0, address.find('/')) + "</span></div></div></li>";
    if (engine == EngineId::Toutiao)
        return "<div class=\"result-content\"><a class=\"l-card-title\" href=\"" + link + "\">" + title +
               "</a><div class=\"l-paragraph\">" + snippet + "</div><div class=\"l-source-text\">" +
               address.substr(0, address.find('/')) + "</div></div>";
    return std::string(item) + "<h3><a href=\"" + link + "\">" + title +
           "</a></h3><div class=\"c-abstract res-desc ft VwiC3b\">" + snippet + "</div><cite>" + address + "</cite>" +
           (engine == EngineId::So360 ? "</li>" : "</div>");
}

class FakeEngine {
public:
    FakeEngine(EngineId engine, std::string parameter, std::string open, std::string close, int emptyAt)
        : engine_(engine), parameter_(std::move(parameter)), open_(std::move(open)), close_(std::move(close)),
          emptyAt_(emptyAt),
          server_(LoopbackServer::everyGet(
              [this](const httplib::Request& request, httplib::Response& response) { answer(request, response); })) {}
    std::string host() const { return server_.host(); }

private:
    void answer(const httplib::Request& request, httplib::Response& response) {
        const std::string query = request.get_param_value(parameter_);
        if (++queries_ == emptyAt_)
            return response.set_content("", "text/html; charset=utf-8");
        unsigned hash = 0;
        for (char c : query)
            hash = hash * 31 + static_cast<unsigned char>(c);
        const unsigned choice = hash % 7;
        const int copies = choice == 0 ? 2 : (choice < 3 ? 1 : 0);
        // The page in the query's encoding: code page 936 for Baidu, UTF-8 for the others.
        const bool utf8 = isValidUtf8(query);
        auto local = [utf8](const std::string& text) {
            return utf8 ? text : utf8ToGbk(text);
        };
        const char* container = engine_ == EngineId::Baidu   ? "<div id=\"content_left\">"
                                : engine_ == EngineId::So360 ? "<ul class=\"result\">"
                                : engine_ == EngineId::Sogou ? "<div class=\"results\">"
                                : engine_ == EngineId::Bing    ? "<ol id=\"b_results\">"
                                : engine_ == EngineId::Weixin  ? "<ul class=\"news-list\">"
                                : engine_ == EngineId::Toutiao ? "<div id=\"results\">"
                                                               : "<div id=\"rso\">";
        std::string page = "<html><body>" + std::string(container) +
                           resultItem(engine_, local("无关的网页"), "other.example/x", 0,
                                      open_ + local("与本文毫无关系的另外一段话") + close_);
        // Highlighted as engines do: in the half-width form the run compares fragments in.
        const std::string shown = utf8 ? gbkToUtf8(toHalfWidth(utf8ToGbk(query))) : toHalfWidth(query);
        for (int i = 0; i < copies; ++i) {
            const KnownPage& known = KnownPages[(hash / 7 + static_cast<unsigned>(i)) % 3];
            page += resultItem(engine_, local(known.title), known.address, queries_ * 10 + i, open_ + shown + close_);
        }
        if (choice == 3) {
            // A result that holds the segment reworded: every fifth character swapped, so that no six
            // in a row are left of it.
            const GbkText segment = utf8 ? utf8ToGbk(query) : query;
            GbkText reworded;
            int n = 0;
            for (std::size_t at = 0; at < segment.size();) {
                const std::size_t width = static_cast<unsigned char>(segment[at]) >= 0x80 ? 2 : 1;
                reworded += ++n % 5 == 0 ? utf8ToGbk("某") : segment.substr(at, width);
                at += width;
            }
            page += resultItem(engine_, local("改写过的文章 - 某网站"), "rewrite.example/a", queries_ * 10 + 9,
                               utf8 ? gbkToUtf8(reworded) : reworded);
        }
        page += std::string(engine_ == EngineId::So360 || engine_ == EngineId::Weixin ? "</ul>"
                            : engine_ == EngineId::Bing                            ? "</ol>"
                                                                                   : "</div>") +
                "</body></html>";
        response.set_content(page, utf8 ? "text/html; charset=utf-8" : "text/html; charset=gbk");
    }

    EngineId engine_;
    std::string parameter_;
    std::string open_;
    std::string close_;
    int emptyAt_;
    std::atomic<int> queries_{0};
    LoopbackServer server_; // last: stopped first
};

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s WINDOW.png REPORT.png [REPORT.html [SOURCES.png]]\n", argv[0]);
        return 2;
    }
    const QString windowShot = QString::fromLocal8Bit(argv[1]);
    const QString reportShot = QString::fromLocal8Bit(argv[2]);
    QTemporaryDir scratch;
    const QString reportFile =
        argc > 3 ? QString::fromLocal8Bit(argv[3]) : scratch.filePath(QStringLiteral("report.html"));
    const QString sourcesShot = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();

    // Baidu and 360 Search each meet one empty page; Google, Sogou and Bing check every segment.
    FakeEngine baidu(EngineId::Baidu, "wd", "<em>", "</em>", 3);
    FakeEngine google(EngineId::Google, "q", "<b>", "</b>", 0);
    FakeEngine so360(EngineId::So360, "q", "<em>", "</em>", 5);
    FakeEngine sogou(EngineId::Sogou, "query", "<em><!--red_beg-->", "<!--red_end--></em>", 0);
    // Bing marks nothing in its snippets: what they repeat is found; WeChat and Toutiao mark a
    // word of it.
    FakeEngine bing(EngineId::Bing, "q", "", "", 0);
    FakeEngine weixin(EngineId::Weixin, "query", "<em><!--red_beg-->", "<!--red_end--></em>", 0);
    FakeEngine toutiao(EngineId::Toutiao, "keyword", "<em>", "</em>", 4);
    MainWindowOptions options;
    const std::array<const FakeEngine*, 7> engines{&baidu, &google, &so360, &sogou, &bing, &weixin, &toutiao};
    for (std::size_t i = 0; i < engines.size(); ++i) {
        options.profiles[i].searchHost = engines[i]->host();
        options.profiles[i].scheme = "http";
    }
    options.settingsPath = scratch.filePath(QStringLiteral("settings.ini")).toStdString();
    // Every engine ticked, none paced: the picture shows all eight values.
    {
        GbkText every;
        for (const EngineProfile& profile : options.profiles)
            every += (every.empty() ? "" : ",") + profile.key;
        writeProfileString(options.settingsPath, settingsSection(), MainWindow::tickedEnginesKey(), every);
        for (const EngineProfile& profile : options.profiles) {
            if (profile.fetchRoute != FetchRoute::SegmentSearch)
                writeProfileString(options.settingsPath, networkSection(), profile.tabText + utf8ToGbk("间隔"), "0");
        }
    }
    options.opener = [](const QString&) {
    };
    options.advertAddress = QStringLiteral("about:blank");
    // The library holds an older draft: a passage from the middle of the sample article.
    options.libraryLocation = scratch.filePath(QStringLiteral("library.sqlite")).toStdString();
    {
        const QString sample = sampleArticle();
        const QString draft = QStringLiteral("早春随笔（旧稿）\n") + sample.mid(sample.size() / 3, sample.size() / 4);
        OpenedLibrary library = openLibrary(options.libraryLocation);
        if (library.store)
            addLibraryArticle(*library.store, toGbk(draft), "旧稿.txt", 0);
    }
    MainWindow window(std::move(options));
    window.showMaximized();

    // The block messages are answered OK as they come.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, &window, [&window] {
        for (QMessageBox* box : window.findChildren<QMessageBox*>()) {
            if (box->isVisible() && box->button(QMessageBox::Ok))
                box->button(QMessageBox::Ok)->click();
        }
    });
    answer.start(50);

    QWebEngineView view;
    int status = 1;
    QTimer::singleShot(500, &window, [&] { window.startChecks(); });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
        if (window.checking() || window.runThreadCount() == 0)
            return;
        poll.stop();
        window.findChild<QTabWidget*>(QStringLiteral("选择夹1"))->setCurrentIndex(0);
        QTimer::singleShot(500, &window, [&] {
            if (!window.grab().save(windowShot) || !window.exportReport(reportFile, ReportFileType::Html)) {
                QCoreApplication::exit(1);
                return;
            }
            if (!sourcesShot.isEmpty()) {
                // The 来源 tab with its first source selected, marked in the article.
                auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("选择夹1"));
                tabs->setCurrentIndex(tabs->count() - 1);
                window.sourcesTab()->table()->selectRow(0);
                QCoreApplication::processEvents();
                window.grab().save(sourcesShot);
            }
            view.resize(1000, 1500);
            QObject::connect(&view, &QWebEngineView::loadFinished, &view, [&](bool ok) {
                // The page is painted a moment after it has loaded.
                QTimer::singleShot(1500, &view, [&, ok] {
                    status = ok && view.grab().save(reportShot) ? 0 : 1;
                    QCoreApplication::quit();
                });
            });
            view.load(QUrl::fromLocalFile(QFileInfo(reportFile).absoluteFilePath()));
            view.show();
        });
    });
    poll.start(100);
    QTimer::singleShot(120000, &app, [] { QCoreApplication::exit(1); });
    const int loop = app.exec();
    return loop != 0 ? loop : status;
}
