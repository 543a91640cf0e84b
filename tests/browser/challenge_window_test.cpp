// The built-in browser from the main window: a run blocked by an engine's challenge offers it in the
// tool's browser window, the user passes it there, and the run fetches the same page again with the
// cookies the challenge gave and goes on; the cookie file keeps them. The settings' pace reaches
// the runs.

#include "browser_test_support.h"

#include "browser/challenge_window.h"
#include "config/settings_file.h"
#include "ui/main_window.h"
#include "web/cookie_file.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>

namespace {

const QString Article = QStringLiteral("春天的早晨空气清新，鸟儿在枝头欢快地歌唱").repeated(5); // 3 segments

std::string percentEncoded(const std::string& text) {
    static const char Hex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += Hex[c >> 4];
            out += Hex[c & 15];
        }
    }
    return out;
}

bool cookieHas(const httplib::Request& request, const std::string& entry) {
    const std::string header = "; " + request.get_header_value("Cookie") + ";";
    return header.find("; " + entry + ";") != std::string::npos;
}

// An engine that sends a client without its pass to a challenge: the query answers 302 to
// /challenge and sets an HttpOnly session cookie; the challenge's form posts back, and only with
// that session cookie it sets the HttpOnly pass and sends the client back to its results.
class ChallengeEngine {
public:
    ChallengeEngine()
        : server_([this](const httplib::Request& q, httplib::Response& r) { get(q, r); },
                  [this](const httplib::Request& q, httplib::Response& r) { post(q, r); }) {}

    std::string host() { return server_.host("www.chal.example.test"); }
    int challenges() const { return challenges_; }
    int passes() const { return passes_; }
    std::vector<std::chrono::steady_clock::time_point> queryTimes() const {
        std::lock_guard lock(mutex_);
        return queries_;
    }

private:
    void get(const httplib::Request& request, httplib::Response& response) {
        if (request.path == "/s") {
            if (!cookieHas(request, "pass=ok")) {
                response.set_header("Set-Cookie", "sess=abc; Path=/; HttpOnly");
                response.set_redirect("/challenge?from=" + percentEncoded(request.target), 302);
                return;
            }
            {
                std::lock_guard lock(mutex_);
                queries_.push_back(std::chrono::steady_clock::now());
            }
            // The query's own words highlighted: every segment repeats.
            const std::string query = gbkToUtf8(request.get_param_value("wd"));
            response.set_content("<html><head><meta charset=\"utf-8\"><title>results</title></head><body>"
                                 "<div id=\"content_left\"><div class=\"result c-container\"><em>" +
                                     query + "</em></div></div></body></html>",
                                 "text/html; charset=utf-8");
        } else if (request.path == "/web") {
            // Sogou on the same host never challenges.
            response.set_content("<html><body><div class=\"results\"><div class=\"vrwrap\"><!--red_beg-->" +
                                     request.get_param_value("query") + "<!--red_end--></div></div></body></html>",
                                 "text/html; charset=utf-8");
        } else if (request.path == "/challenge") {
            ++challenges_;
            response.set_content("<html><head><meta charset=\"utf-8\"><title>百度安全验证</title></head><body>"
                                 "<form method=\"post\" action=\"/challenge/pass\">"
                                 "<input type=\"hidden\" name=\"from\" value=\"" +
                                     request.get_param_value("from") +
                                     "\"><button id=\"pass\" type=\"submit\">验证</button></form></body></html>",
                                 "text/html; charset=utf-8");
        } else {
            response.status = 404;
        }
    }
    void post(const httplib::Request& request, httplib::Response& response) {
        if (request.path != "/challenge/pass" || !cookieHas(request, "sess=abc")) {
            response.status = 403;
            return;
        }
        ++passes_;
        response.set_header("Set-Cookie", "pass=ok; Path=/; HttpOnly");
        response.set_redirect(request.get_param_value("from"), 302);
    }

    std::atomic<int> challenges_{0};
    std::atomic<int> passes_{0};
    mutable std::mutex mutex_;
    std::vector<std::chrono::steady_clock::time_point> queries_;
    EngineServer server_; // last: stopped first
};

} // namespace

class ChallengeWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void challengePassedInTheBuiltInBrowser();
    void paceFromSettings();
    void addressLineShowsWhatWasSent_data();
    void addressLineShowsWhatWasSent();
    void blockMessageNamesTheBrowserButton();

private:
    void makeWindow(const std::string& host, std::initializer_list<EngineId> engines = {EngineId::Baidu});
    QMessageBox* openBox() const;

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<ChallengeEngine> engine_;
    std::unique_ptr<MainWindow> window_; // destroyed first
};

void ChallengeWindowTest::init() {
    clearCookieStore();
    dir_ = std::make_unique<QTemporaryDir>();
    engine_ = std::make_unique<ChallengeEngine>();
}

void ChallengeWindowTest::cleanup() {
    window_.reset();
    engine_.reset();
    dir_.reset();
}

void ChallengeWindowTest::makeWindow(const std::string& host, std::initializer_list<EngineId> engines) {
    MainWindowOptions options;
    for (EngineProfile& profile : options.profiles) {
        profile.searchHost = host;
        profile.scheme = "http";
    }
    options.settingsPath = dir_->filePath(QStringLiteral("settings.ini")).toStdString();
    options.opener = [](const QString&) {
        QFAIL("the system's browser was asked");
    };
    options.advertAddress = QStringLiteral("about:blank");
    options.retryPause = std::chrono::milliseconds(50);
    options.browser.storagePath = dir_->filePath(QStringLiteral("webengine"));
    options.browser.cookieFilePath = dir_->filePath(QStringLiteral("cookies.txt")).toStdString();
    window_ = std::make_unique<MainWindow>(std::move(options));
    for (const EngineProfile& profile : engineProfiles()) {
        window_->findChild<QCheckBox*>(QString::fromUtf8(profile.captions.checkBoxName))
            ->setChecked(std::find(engines.begin(), engines.end(), profile.id) != engines.end());
    }
    window_->findChild<QPlainTextEdit*>(QStringLiteral("编辑框_待检测原创度内容"))->setPlainText(Article);
    window_->show();
}

QMessageBox* ChallengeWindowTest::openBox() const {
    for (QMessageBox* box : window_->findChildren<QMessageBox*>()) {
        if (box->isVisible())
            return box;
    }
    return nullptr;
}

void ChallengeWindowTest::challengePassedInTheBuiltInBrowser() {
    makeWindow(engine_->host(), {EngineId::Baidu, EngineId::Sogou});
    QTest::mouseClick(window_->startButton(), Qt::LeftButton);

    // The block message keeps its text, title, OK and Cancel, and offers the built-in browser.
    QTRY_VERIFY_WITH_TIMEOUT(openBox(), 20000);
    QMessageBox* box = openBox();
    QCOMPARE(box->windowTitle(), QStringLiteral("百度提示"));
    QVERIFY(box->text().startsWith(QStringLiteral("百度可能暂时屏蔽本机搜索")));
    QVERIFY(box->text().contains(QStringLiteral("点击 在内置浏览器中验证")));
    QVERIFY(!box->text().contains(QStringLiteral("IE")));
    QVERIFY(box->button(QMessageBox::Ok) && box->button(QMessageBox::Cancel));
    QPushButton* verify = nullptr;
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == QStringLiteral("在内置浏览器中验证"))
            verify = qobject_cast<QPushButton*>(button);
    }
    QVERIFY(verify);
    QCOMPARE(engine_->challenges(), 1);
    // Sogou's run is not held up by Baidu's question (nor, below, by Baidu's browser window).
    QTRY_VERIFY_WITH_TIMEOUT(window_->engineReport(EngineId::Sogou).finished, 20000);
    QCOMPARE(window_->engineReport(EngineId::Sogou).summary.checkedCount, 3);
    QTest::mouseClick(verify, Qt::LeftButton);

    // The browser window opens at the challenge, where the refusal led.
    QTRY_VERIFY(window_->findChild<ChallengeWindow*>());
    auto* browser = window_->findChild<ChallengeWindow*>();
    QCOMPARE(browser->engine(), EngineId::Baidu);
    auto* address = browser->findChild<QLineEdit*>(QStringLiteral("编辑框_地址"));
    QVERIFY(address && address->isReadOnly());
    QVERIFY(browser->findChild<QPushButton*>(QStringLiteral("按钮_完成")));
    QTRY_VERIFY_WITH_TIMEOUT(address->text().contains(QStringLiteral("/challenge?from=")), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(engine_->challenges(), 2, 20000);
    QTRY_VERIFY(!browser->view()->page()->isLoading());

    // The user answers the challenge; the window closes itself at the engine's results page.
    QPointer<ChallengeWindow> watched(browser);
    browser->view()->page()->runJavaScript(QStringLiteral("document.getElementById('pass').click();"));
    QTRY_COMPARE_WITH_TIMEOUT(engine_->passes(), 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!watched || !watched->isVisible(), 20000);

    // The same segment again, then the rest: every segment scored, no other question.
    QTRY_VERIFY_WITH_TIMEOUT(!window_->checking(), 30000);
    const EngineReport& report = window_->engineReport(EngineId::Baidu);
    QCOMPARE(report.summary.outcome, RunOutcome::Scored);
    QCOMPARE(report.summary.checkedCount, 3);
    QCOMPARE(engine_->challenges(), 2);
    QVERIFY(!openBox());

    // The cookie file holds the pass (HttpOnly) for the next start and the command-line checker.
    QTRY_VERIFY(std::ranges::any_of(
        readCookieFile(dir_->filePath(QStringLiteral("cookies.txt")).toStdString()), [](const std::string& line) {
            return line.starts_with("#HttpOnly_www.chal.example.test\t") && line.ends_with("\tpass\tok");
        }));

    // The command-line checker, started afterwards with the same cookie file, meets no challenge.
    const std::string host = engine_->host();
    int status = 0;
    const QByteArray json = runChecker(
        {QStringLiteral("--engines"), QStringLiteral("baidu"), QStringLiteral("--format"), QStringLiteral("json"),
         QStringLiteral("--engine-host"), QStringLiteral("baidu=") + QString::fromStdString(host),
         QStringLiteral("--resolve"), QString::fromStdString(host) + QStringLiteral(":127.0.0.1"),
         QStringLiteral("--cookies"), dir_->filePath(QStringLiteral("cookies.txt"))},
        Article, dir_->filePath(QStringLiteral("data")), status);
    QCOMPARE(status, 0);
    QVERIFY2(json.contains("\"status\": \"scored\"") || json.contains("\"status\":\"scored\""), json.constData());
    QCOMPARE(engine_->challenges(), 2);

    // Results pages: the browser's arrival, then the run's three. After a passed challenge the
    // engine's pause backs off to at least 2 s.
    const auto times = engine_->queryTimes();
    QCOMPARE(times.size(), std::size_t(7)); // and the command-line checker's three
    QVERIFY(times[3] - times[2] >= std::chrono::milliseconds(2000));
}

// 百度间隔 in the section 网络 spaces the engine's queries, measured where they arrive.
void ChallengeWindowTest::paceFromSettings() {
    const std::string settings = dir_->filePath(QStringLiteral("settings.ini")).toStdString();
    QVERIFY(writeProfileString(settings, utf8ToGbk("网络"), utf8ToGbk("百度间隔"), "300"));
    addToCookieStore({"www.chal.example.test\tFALSE\t/\tFALSE\t0\tpass\tok"});
    makeWindow(engine_->host());
    QTest::mouseClick(window_->startButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window_->checking(), 30000);
    QCOMPARE(window_->engineReport(EngineId::Baidu).summary.checkedCount, 3);
    const auto times = engine_->queryTimes();
    QCOMPARE(times.size(), std::size_t(3));
    for (std::size_t i = 1; i < times.size(); ++i) {
        const auto gap = times[i] - times[i - 1];
        QVERIFY(gap >= std::chrono::milliseconds(300));
        QVERIFY(gap < std::chrono::milliseconds(300 * 13 / 10 + 200));
    }
}

BROWSER_TEST_MAIN(ChallengeWindowTest)
#include "challenge_window_test.moc"

void ChallengeWindowTest::addressLineShowsWhatWasSent_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("shown");
    // 其一《 in GBK: C6E4 D2BB A1B6. D2BB alone is valid UTF-8 (U+04BB), which a decoder that guesses
    // UTF-8 shows as "һ".
    QTest::newRow("baidu, GBK query") << QStringLiteral("baidu")
                                      << QByteArray("http://www.baidu.com/s?wd=%C6%E4%D2%BB%A1%B6")
                                      << QStringLiteral("http://www.baidu.com/s?wd=其一《");
    QTest::newRow("baidu, one GBK character that is also UTF-8")
        << QStringLiteral("baidu") << QByteArray("http://www.baidu.com/s?wd=%D2%BB")
        << QStringLiteral("http://www.baidu.com/s?wd=一");
    QTest::newRow("360, UTF-8 query") << QStringLiteral("360")
                                      << QByteArray("http://www.so.com/s?q=%E5%85%B6%E4%B8%80&pn=1")
                                      << QStringLiteral("http://www.so.com/s?q=其一&pn=1");
    QTest::newRow("360, bytes that are not UTF-8 stay encoded")
        << QStringLiteral("360") << QByteArray("http://www.so.com/s?q=%C6%E4")
        << QStringLiteral("http://www.so.com/s?q=%C6%E4");
    QTest::newRow("truncated GBK stays encoded")
        << QStringLiteral("google") << QByteArray("http://www.google.com/search?q=%C6")
        << QStringLiteral("http://www.google.com/search?q=%C6");
    QTest::newRow("ASCII escapes keep their meaning")
        << QStringLiteral("baidu") << QByteArray("http://www.baidu.com/s?wd=a%26b%20c%C6%E4")
        << QStringLiteral("http://www.baidu.com/s?wd=a%26b%20c其");
}

// The address line never shows GBK bytes read as another code page.
void ChallengeWindowTest::addressLineShowsWhatWasSent() {
    QFETCH(QString, engine);
    QFETCH(QByteArray, sent);
    QFETCH(QString, shown);
    const EngineProfile* profile = findProfile(engine.toStdString());
    QVERIFY(profile);
    QCOMPARE(addressLineText(*profile, QUrl::fromEncoded(sent)), shown);
}

// The box that offers the built-in browser names its button instead of sending the user to IE; the
// engine's text before that stays, and Cancel still gives up the query. Sogou's Cancel also opens
// its page in the built-in browser, and its box says so where Cancel does that (the main window),
// not where it does not (the batch window).
void ChallengeWindowTest::blockMessageNamesTheBrowserButton() {
    for (const EngineProfile& profile : engineProfiles()) {
        const QString engineText = QString::fromStdString(gbkToUtf8(profile.blockMessage));
        for (const bool cancelOpensPage : {true, false}) {
            const QString text = blockTextOfferingBrowser(engineText, cancelOpensPage);
            QVERIFY2(!text.contains(QStringLiteral("IE")), qPrintable(text));
            QVERIFY(text.contains(QStringLiteral("\r\n\r\n点击 在内置浏览器中验证，")));
            // The engine's own page opened on Cancel: "放弃本次查询，并在内置浏览器中打开…".
            const QString opened = engineText.mid(engineText.lastIndexOf(QStringLiteral("放弃本次查询")));
            const QString cancel = profile.openOnCancel && cancelOpensPage
                                       ? QStringLiteral("\r\n\r\n点击 取消，") + opened
                                       : QStringLiteral("\r\n\r\n点击 取消，放弃本次查询");
            if (profile.openOnCancel)
                QVERIFY2(opened.contains(QStringLiteral("，并在内置浏览器中打开")), qPrintable(opened));
            QVERIFY2(text.endsWith(cancel), qPrintable(text));
            QVERIFY(text.startsWith(engineText.left(engineText.indexOf(QStringLiteral("点击 取消")))));
            QCOMPARE(blockTextOfferingBrowser(text, cancelOpensPage), text);
        }
    }
    QCOMPARE(blockTextOfferingBrowser(QStringLiteral("没有建议")), QStringLiteral("没有建议"));
}
