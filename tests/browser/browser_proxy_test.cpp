// The engines' proxies in the built-in browser: the auto-config script's answers, the credentials
// given when a proxy asks, and pages of an engine with a proxy going through a real forward proxy
// (tinyproxy, started on a free port, which hands every request on to the fake engine and logs it)
// while another engine's pages go directly.

#include "browser_test_support.h"
#include "test_support.h"

#include "browser/browser_proxies.h"

#include <QAuthenticator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace {

// The fake engine's page: Baidu's results container, telling the request's target as the server
// saw it (the absolute address when a proxy handed it on, the path alone when the page came
// directly).
void enginePage(const httplib::Request& request, httplib::Response& response) {
    response.set_content("<html><body><div id=\"content_left\"><div class=\"result c-container\">target " +
                             request.path + "</div></div></body></html>",
                         "text/html; charset=utf-8");
}

// What the web engine needs before it starts: the fake engine and the proxy's port, and the list
// that sends Baidu's hosts through the proxy (with credentials, which the proxy requires).
struct ProxyFixture {
    EngineServer engine{enginePage};
    int proxyPort = testsupport::refusedPort(); // free a moment ago: tinyproxy takes it
    std::vector<BrowserProxy> proxies{
        {"baidu.example.test", "http://tester:s%65cret@127.0.0.1:" + std::to_string(proxyPort)}};
};

class BrowserProxyTest : public QObject {
    Q_OBJECT
public:
    explicit BrowserProxyTest(ProxyFixture& fixture) : fixture_(fixture) {}

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QFile config(dir_.filePath(QStringLiteral("tinyproxy.conf")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        // Every request goes on to the fake engine as to a further proxy: the proxy itself looks
        // no name up.
        config.write(QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\nLogLevel Info\n"
                                    "LogFile \"%2\"\nBasicAuth tester secret\nUpstream http 127.0.0.1:%3\n")
                         .arg(fixture_.proxyPort)
                         .arg(logPath(), QString::number(fixture_.engine.port()))
                         .toUtf8());
        config.close();
        proxy_.start(QStringLiteral("tinyproxy"), {QStringLiteral("-d"), QStringLiteral("-c"), config.fileName()});
        QVERIFY2(proxy_.waitForStarted(), "tinyproxy did not start (tools/setup.sh installs it)");
        QTRY_VERIFY2_WITH_TIMEOUT(proxyLog().contains("Accepting connections"),
                                  proxy_.readAllStandardError().constData(), 5000);

        BrowserSettings settings;
        settings.profileName = QStringLiteral("proxy-test");
        settings.storagePath = dir_.filePath(QStringLiteral("webengine"));
        settings.settleTime = std::chrono::milliseconds(300);
        settings.proxies = fixture_.proxies;
        session_ = std::make_unique<BrowserSession>(settings);
    }
    void cleanupTestCase() {
        session_.reset();
        proxy_.terminate();
        proxy_.waitForFinished(5000);
    }

    void directives_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("directive");
        QTest::newRow("plain") << "127.0.0.1:3128"
                               << "PROXY 127.0.0.1:3128";
        QTest::newRow("http with credentials") << "http://u:secret@proxy.example:8080"
                                               << "PROXY proxy.example:8080";
        QTest::newRow("http without port") << "http://proxy.example"
                                           << "PROXY proxy.example:1080";
        QTest::newRow("https") << "HTTPS://proxy.example"
                               << "HTTPS proxy.example:443";
        QTest::newRow("socks5") << "socks5://u:p@10.0.0.2:1080/"
                                << "SOCKS5 10.0.0.2:1080";
        QTest::newRow("socks5h") << "socks5h://[::1]:9050"
                                 << "SOCKS5 [::1]:9050";
        QTest::newRow("unknown scheme") << "ftp://proxy.example:21"
                                        << "";
        QTest::newRow("not an address") << "http://"
                                        << "";
    }
    void directives() {
        QFETCH(QString, address);
        QFETCH(QString, directive);
        QCOMPARE(QString::fromStdString(proxyDirective(address.toStdString())), directive);
    }

    // WeChat's search lies on a host inside Sogou's domain: with a proxy each, WeChat's hosts go
    // through WeChat's proxy (its domain is listed first) and get its credentials, Sogou's others
    // through Sogou's.
    void aDomainInsideAnotherComesFirst() {
        const auto proxies = browserProxies(engineProfiles(), [](const EngineProfile& profile) -> std::vector<std::string> {
            if (profile.id == EngineId::Sogou)
                return {"http://sogou:one@p.example:1"};
            if (profile.id == EngineId::Weixin)
                return {"http://weixin:two@p.example:1"};
            return {};
        });
        QCOMPARE(proxies.size(), std::size_t(2));
        QCOMPARE(proxies[0].domain, std::string("weixin.sogou.com"));
        QCOMPARE(proxies[1].domain, std::string("sogou.com"));
        const std::string script = proxyAutoConfigScript(proxies);
        QVERIFY(script.find("weixin.sogou.com") < script.find("'sogou.com'"));
        QAuthenticator weixin;
        QVERIFY(fillProxyCredentials(proxies, QUrl(QStringLiteral("https://weixin.sogou.com/antispider/")),
                                     QStringLiteral("p.example"), &weixin));
        QCOMPARE(weixin.user(), QStringLiteral("weixin"));
        QAuthenticator sogou;
        QVERIFY(fillProxyCredentials(proxies, QUrl(QStringLiteral("https://www.sogou.com/web?query=x")),
                                     QStringLiteral("p.example"), &sogou));
        QCOMPARE(sogou.user(), QStringLiteral("sogou"));
    }

    // Only the first usable proxy of an engine is taken; the switch carries no credentials.
    void proxiesAndSwitch() {
        EngineTable profiles = engineProfiles();
        profiles[0].searchHost = "www.baidu.example.test:8080";
        profiles[0].scheme = "http";
        const auto proxies = browserProxies(profiles, [](const EngineProfile& profile) -> std::vector<std::string> {
            if (profile.id == EngineId::Baidu)
                return {"ftp://nope", "http://u:secret@a.example:1", "http://b.example:2"};
            if (profile.id == EngineId::Sogou)
                return {"socks5://c.example:3"};
            return {};
        });
        QCOMPARE(proxies.size(), std::size_t(2));
        QCOMPARE(proxies[0].domain, std::string("baidu.example.test"));
        QCOMPARE(proxies[0].address, std::string("http://u:secret@a.example:1"));
        QCOMPARE(proxies[1].domain, std::string("sogou.com"));

        const std::string flag = proxyAutoConfigSwitch(proxies);
        QVERIFY(flag.starts_with("--proxy-pac-url=data:application/x-javascript-config;base64,"));
        const QByteArray script = QByteArray::fromBase64(QByteArray::fromStdString(flag.substr(flag.find(',') + 1)));
        QCOMPARE(script.toStdString(), proxyAutoConfigScript(proxies));
        QVERIFY(script.contains("'PROXY a.example:1'"));
        QVERIFY(script.contains("'SOCKS5 c.example:3'"));
        QVERIFY(!script.contains("secret"));
        QVERIFY(proxyAutoConfigSwitch({}).empty());
        // The host is the one after the last "@", as for libcurl; the port libcurl's own when none.
        QCOMPARE(proxyDirective("http://127.0.0.2/u@d.example:4"), std::string("PROXY d.example:4"));
        QCOMPARE(proxyDirective("https://u:p@ss#?/@[0:0::1]"), std::string("HTTPS [::1]:443"));
        QCOMPARE(proxyDirective("http://127.1:3128"), std::string());
    }

    void credentials_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("proxyHost");
        QTest::addColumn<bool>("given");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("the engine's proxy") << "http://www.baidu.com/s"
                                            << "a.example" << true << "u"
                                            << "p@ss";
        QTest::newRow("the other engine's proxy on the same host") << "http://www.sogou.com/web"
                                                                   << "a.example" << true << "v"
                                                                   << "";
        QTest::newRow("another page through a proxy on that host") << "http://elsewhere.example/"
                                                                   << "A.EXAMPLE" << true << "u"
                                                                   << "p@ss";
        QTest::newRow("a proxy not listed") << "http://www.baidu.com/s"
                                            << "c.example" << false << ""
                                            << "";
        QTest::newRow("a listed proxy without credentials") << "http://www.so.com/s"
                                                            << "b.example" << false << ""
                                                            << "";
        QTest::newRow("credentials holding URL separators") << "http://www.google.com/search"
                                                            << "d.example" << true << "127.0.0.2/u"
                                                            << "p@ss#?/ x";
        QTest::newRow("no proxy on the host before the last @") << "http://www.google.com/search"
                                                                << "127.0.0.2" << false << ""
                                                                << "";
    }
    void credentials() {
        QFETCH(QString, page);
        QFETCH(QString, proxyHost);
        QFETCH(bool, given);
        QFETCH(QString, user);
        QFETCH(QString, password);
        const std::vector<BrowserProxy> proxies{{"baidu.com", "http://u:p%40ss@a.example:1"},
                                                {"sogou.com", "http://v@a.example:2"},
                                                {"so.com", "http://b.example:3"},
                                                {"google.com", "http://127.0.0.2/u:p@ss#?/ x@d.example:4"}};
        QAuthenticator authenticator;
        QCOMPARE(fillProxyCredentials(proxies, QUrl(page), proxyHost, &authenticator), given);
        QCOMPARE(authenticator.user(), user);
        QCOMPARE(authenticator.password(), password);
    }

    // Baidu's pages through its proxy (which asked for the credentials), Sogou's directly.
    void pagesGoThroughTheEnginesProxy() {
        EngineProfile baidu = engineProfiles()[0];
        baidu.searchHost = "www.baidu.example.test:" + std::to_string(fixture_.engine.port());
        baidu.scheme = "http";
        EngineProfile sogou = engineProfiles()[3];
        sogou.searchHost = "www.sogou.example.test:" + std::to_string(fixture_.engine.port());
        sogou.scheme = "http";

        const FetchedPage proxied = fetch(baidu, "/s?wd=through-proxy");
        QVERIFY2(proxied.failure == FetchFailure::None, "the page through the proxy did not load");
        const std::string absolute = "http://" + baidu.searchHost + "/s";
        QVERIFY2(proxied.body.find("target " + absolute) != std::string::npos, proxied.body.c_str());
        const QByteArray log = proxyLog();
        QVERIFY2(log.contains(QByteArray::fromStdString("GET " + absolute + "?wd=through-proxy")), log.constData());

        const FetchedPage direct = fetch(sogou, "/web?query=directly");
        QVERIFY2(direct.failure == FetchFailure::None, "the direct page did not load");
        QVERIFY2(direct.body.find("target /web") != std::string::npos, direct.body.c_str());
        QVERIFY(!proxyLog().contains("sogou"));
        // The credentials never reach the proxy's log.
        QVERIFY(!proxyLog().contains("secret"));
    }

    // The command-line checker gives its offscreen browser the engine's proxy from --proxy.
    void checkerBrowserGoesThroughTheProxy() {
#ifndef CLI_PATH
        QSKIP("the command-line checker is not built");
#else
        const std::string host = "www.baidu.example.test:" + std::to_string(fixture_.engine.port());
        const QByteArray query = QByteArray::fromStdString("GET http://" + host + "/s?");
        const qsizetype before = proxyLog().count(query);
        // The checker's web engine gets the host rules only: the script must come from --proxy.
        const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--host-resolver-rules=\"MAP *.example.test 127.0.0.1\"");
        int status = 0;
        const QByteArray json = runChecker(
            {QStringLiteral("--engines"), QStringLiteral("baidu"), QStringLiteral("--route"),
             QStringLiteral("baidu=browser"), QStringLiteral("--engine-host"), QString::fromStdString("baidu=" + host),
             QStringLiteral("--proxy"), QString::fromStdString("baidu=" + fixture_.proxies[0].address),
             QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("--cookies"),
             dir_.filePath(QStringLiteral("cli-cookies.txt"))},
            QStringLiteral("啊阿埃挨哎唉哀皑癌蔼"), dir_.filePath(QStringLiteral("data")), status);
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
        QCOMPARE(status, 0);
        QVERIFY2(proxyLog().count(query) > before, proxyLog().constData());
        QVERIFY(!json.contains("secret"));
#endif
    }

private:
    QString logPath() const {
        return dir_.filePath(QStringLiteral("tinyproxy.log"));
    }
    QByteArray proxyLog() const {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // One page through the browser route, fetched on a thread of its own while this thread serves
    // the session.
    FetchedPage fetch(const EngineProfile& profile, const std::string& pathAndQuery) {
        BrowserRoute route(session_.get());
        FetchedPage page;
        std::atomic<bool> done{false};
        std::thread fetcher([&] {
            page = route.fetch(profile, "http://" + profile.searchHost + pathAndQuery, {});
            done = true;
        });
        // The route's own wait ends within the page timeout and a margin: this one never runs out.
        static_cast<void>(QTest::qWaitFor([&] { return done.load(); }, 60000));
        fetcher.join();
        return page;
    }

    ProxyFixture& fixture_;
    QTemporaryDir dir_;
    QProcess proxy_;
    std::unique_ptr<BrowserSession> session_;
};

} // namespace

// As BROWSER_TEST_MAIN, with the proxies given to the web engine before it starts.
int main(int argc, char* argv[]) {
    ProxyFixture fixture;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--host-resolver-rules=\"MAP *.example.test 127.0.0.1\"");
    prepareWebEngineEnvironment(fixture.proxies);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    BrowserProxyTest test(fixture);
    return QTest::qExec(&test, argc, argv);
}

#include "browser_proxy_test.moc"
