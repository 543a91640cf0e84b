// The cookie store shared by the transfers and the built-in browser: cookies cross both ways with
// their kind (host-only, domain, HttpOnly) intact, removals cross too, nothing echoes back and
// forth, and the tool's cookie file brings both sides back after a restart.

#include "browser_test_support.h"

#include "browser/cookie_bridge.h"
#include "web/cookie_file.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <utility>

namespace {

// Sets cookies of each kind, removes one, and echoes the Cookie header it was sent.
void answer(const httplib::Request& request, httplib::Response& response) {
    if (request.path == "/set") {
        response.set_header("Set-Cookie", "host=h1; Path=/");
        response.set_header("Set-Cookie", "dom=d1; Domain=example.test; Path=/");
        response.set_header("Set-Cookie", "sess=s1; Path=/; HttpOnly");
    } else if (request.path == "/set-other") {
        response.set_header("Set-Cookie", "host2=h2; Path=/");
        response.set_header("Set-Cookie", "dom2=d2; Domain=example.test; Path=/");
        response.set_header("Set-Cookie", "sess2=s2; Path=/; HttpOnly");
    } else if (request.path == "/expire") {
        response.set_header("Set-Cookie", "host=gone; Path=/; Max-Age=0");
    } else if (request.path == "/set-old") {
        response.set_header("Set-Cookie", "tabbed=old; Path=/");
        response.set_header("Set-Cookie", "plain=p; Path=/");
    }
    response.set_content("<html><body>[" + request.get_header_value("Cookie") + "]</body></html>",
                         "text/html; charset=utf-8");
}

bool hasLine(const std::string& line) {
    const auto lines = cookieStoreLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool storeHasName(const std::string& name) {
    for (const std::string& line : cookieStoreLines()) {
        if (line.find("\t" + name + "\t") != std::string::npos)
            return true;
    }
    return false;
}

// The Cookie header a transfer to the address sends.
std::string sentByTransfer(const std::string& address) {
    HttpTransfer request;
    request.url = address;
    request.userAgent = "test";
    return performTransfer(request).body;
}

// The Cookie header the engine sends for a load of the address in a page of the profile.
QString sentByEngine(QWebEngineProfile* profile, const QString& address) {
    QWebEnginePage page(profile);
    QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
    page.load(QUrl(address));
    if (!loaded.wait(15000))
        return QStringLiteral("<no load>");
    QString text;
    bool done = false;
    page.runJavaScript(QStringLiteral("document.body.textContent"), [&](const QVariant& v) {
        text = v.toString();
        done = true;
    });
    QElapsedTimer waited;
    waited.start();
    while (!done && waited.elapsed() < 5000)
        QTest::qWait(5);
    return done ? text : QStringLiteral("<no script answer>");
}

// Whether a cookie header holds name=value as one of its entries.
bool holds(const QString& page, const QString& entry) {
    const qsizetype open = page.indexOf(u'[');
    const qsizetype close = page.indexOf(u']', open);
    if (open < 0 || close < 0)
        return false;
    return page.mid(open + 1, close - open - 1).split(QStringLiteral("; ")).contains(entry);
}

// Which cookies a request to a host carries.
struct Reach {
    std::string host;
    std::vector<QString> sent, notSent;
};

void expectReach(const Reach& reach, const QString& page) {
    for (const QString& entry : reach.sent)
        QVERIFY2(holds(page, entry), qPrintable(QString::fromStdString(reach.host) + page));
    for (const QString& entry : reach.notSent)
        QVERIFY2(!holds(page, entry), qPrintable(QString::fromStdString(reach.host) + page));
}

} // namespace

class CookieBridgeTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void linesBothWays_data();
    void linesBothWays();
    void engineToTransfers();
    void transfersToEngine();
    void removalsCross();
    void noEcho();
    void fileAndRestart();
    void refusedCookies_data();
    void refusedCookies();
    void tabInAValueRoundTrip();

private:
    std::unique_ptr<BrowserSession> makeSession(const QString& name);
    QString url(const std::string& host, const char* path) const {
        return QStringLiteral("http://%1%2").arg(QString::fromStdString(host), QString::fromLatin1(path));
    }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<EngineServer> server_;
    std::string hostA_, hostB_, other_;
    std::unique_ptr<BrowserSession> session_;
    int sessions_ = 0;
};

void CookieBridgeTest::init() {
    clearCookieStore();
    dir_ = std::make_unique<QTemporaryDir>();
    server_ = std::make_unique<EngineServer>(&answer);
    hostA_ = server_->host("www.a.example.test");
    hostB_ = server_->host("www.b.example.test");
    other_ = server_->host("other.example.test");
    session_ = makeSession(QStringLiteral("first"));
}

void CookieBridgeTest::cleanup() {
    session_.reset();
    server_.reset();
    dir_.reset();
}

std::unique_ptr<BrowserSession> CookieBridgeTest::makeSession(const QString& name) {
    BrowserSettings settings;
    settings.profileName = QStringLiteral("bridge-%1-%2").arg(name).arg(++sessions_);
    settings.storagePath = dir_->filePath(settings.profileName);
    settings.cookieFilePath = dir_->filePath(QStringLiteral("cookies.txt")).toStdString();
    return std::make_unique<BrowserSession>(settings);
}

void CookieBridgeTest::linesBothWays_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("domain"); // as the engine takes it
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QString>("appliesTo");
    QTest::addColumn<QString>("notTo");
    QTest::newRow("host-only") << "www.x.example.test\tFALSE\t/\tFALSE\t0\tid\t42"
                               << ""
                               << "http://www.x.example.test/"
                               << "www.x.example.test:80"
                               << "a.www.x.example.test";
    QTest::newRow("domain") << ".example.test\tTRUE\t/p\tFALSE\t2000000000\tid\t42"
                            << ".example.test"
                            << "http://example.test/"
                            << "deep.www.example.test"
                            << "example.testx";
    QTest::newRow("HttpOnly, secure") << "#HttpOnly_www.x.example.test\tFALSE\t/\tTRUE\t0\tid\ta=b"
                                      << ""
                                      << "https://www.x.example.test/"
                                      << "WWW.X.example.test"
                                      << "x.example.test";
}

// A store line becomes the engine's cookie of the same kind and back to the same line.
void CookieBridgeTest::linesBothWays() {
    QFETCH(QString, line);
    QFETCH(QString, domain);
    QFETCH(QString, origin);
    QFETCH(QString, appliesTo);
    QFETCH(QString, notTo);
    const auto cookie = engineCookieOfLine(line.toStdString());
    QVERIFY(cookie);
    QCOMPARE(cookie->cookie.domain(), domain);
    QCOMPARE(cookie->origin, QUrl(origin));
    // The engine reports a host-only cookie with its host as domain, without a dot.
    QNetworkCookie reported = cookie->cookie;
    if (domain.isEmpty())
        reported.setDomain(cookie->origin.host());
    QCOMPARE(QString::fromStdString(netscapeLine(reported)), line);
    QVERIFY(lineAppliesToHost(line.toStdString(), appliesTo.toStdString()));
    QVERIFY(!lineAppliesToHost(line.toStdString(), notTo.toStdString()));
    QVERIFY(!engineCookieOfLine("# a comment"));
    QVERIFY(!engineCookieOfLine("www.x.example.test\tFALSE\t/"));
    QVERIFY(!engineCookieOfLine("www.x.example.test\tFALSE\t/\tFALSE\t0\tctl\tx\x01y"));
    QVERIFY(!engineCookieOfLine("www.x.example.test\tFALSE\t/\tFALSE\t0\ta\rb\t1"));
}

// Cookies a page sets in the engine reach the transfers, each kind with its own reach.
void CookieBridgeTest::engineToTransfers() {
    QCOMPARE(sentByEngine(session_->profile(), url(hostA_, "/set")), QStringLiteral("[]"));
    QTRY_VERIFY(hasLine("#HttpOnly_www.a.example.test\tFALSE\t/\tFALSE\t0\tsess\ts1"));
    QVERIFY(hasLine("www.a.example.test\tFALSE\t/\tFALSE\t0\thost\th1"));
    QVERIFY(hasLine(".example.test\tTRUE\t/\tFALSE\t0\tdom\td1"));

    const std::vector<Reach> cases = {
        {hostA_, {"host=h1", "dom=d1", "sess=s1"}, {}},
        {other_, {"dom=d1"}, {"host=h1", "sess=s1"}},
    };
    for (const Reach& c : cases)
        expectReach(c, QString::fromStdString(sentByTransfer("http://" + c.host + "/echo")));
}

// Cookies a transfer received reach the engine before it loads a page of their host.
void CookieBridgeTest::transfersToEngine() {
    sentByTransfer("http://" + hostB_ + "/set-other");
    QVERIFY(storeHasName("sess2"));
    const std::vector<Reach> cases = {
        {hostB_, {"host2=h2", "dom2=d2", "sess2=s2"}, {}},
        {other_, {"dom2=d2"}, {"host2=h2", "sess2=s2"}},
    };
    for (const Reach& c : cases) {
        session_->cookies()->pushToEngine(c.host);
        expectReach(c, sentByEngine(session_->profile(), url(c.host, "/echo")));
    }
}

// A cookie the engine drops (expired by the server, or deleted) leaves the transfers' store too.
void CookieBridgeTest::removalsCross() {
    sentByEngine(session_->profile(), url(hostA_, "/set"));
    QTRY_VERIFY(storeHasName("host") && storeHasName("dom"));
    sentByEngine(session_->profile(), url(hostA_, "/expire"));
    QTRY_VERIFY(!storeHasName("host"));
    QVERIFY(storeHasName("dom"));

    QNetworkCookie dom("dom", "d1");
    dom.setDomain(QStringLiteral(".example.test"));
    dom.setPath(QStringLiteral("/"));
    session_->profile()->cookieStore()->deleteCookie(dom, QUrl(url(hostA_, "/")));
    QTRY_VERIFY(!storeHasName("dom"));
    QVERIFY(storeHasName("sess"));
    QVERIFY(!QString::fromStdString(sentByTransfer("http://" + hostA_ + "/echo")).contains(QStringLiteral("dom=")));
}

// What the bridge gives the engine comes back as cookieAdded once; it neither goes back to the
// transfers' store nor is set again.
void CookieBridgeTest::noEcho() {
    CookieBridge* bridge = session_->cookies();
    QSignalSpy changed(bridge, &CookieBridge::engineCookieChanged);
    QSignalSpy added(session_->profile()->cookieStore(), &QWebEngineCookieStore::cookieAdded);
    sentByTransfer("http://" + hostB_ + "/set-other");
    const auto before = cookieStoreLines();

    bridge->pushToEngine(hostB_);
    // The engine reports what was set once its network side runs, at the latest with a load.
    sentByEngine(session_->profile(), url(hostB_, "/echo"));
    QTRY_COMPARE(added.count(), 3);
    bridge->pushToEngine(hostB_);
    bridge->pushToEngine();
    QTest::qWait(200);
    QCOMPARE(added.count(), 3);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(cookieStoreLines(), before);

    // A cookie the engine really changes still goes across, once.
    sentByEngine(session_->profile(), url(hostA_, "/set"));
    QTRY_COMPARE(changed.count(), 3);
    QTest::qWait(200);
    QCOMPARE(changed.count(), 3);
}

// The cookie file: the owner's only, written whole, and at the next start it gives both sides every
// cookie back, HttpOnly and session cookies included.
void CookieBridgeTest::fileAndRestart() {
    const std::string file = dir_->filePath(QStringLiteral("cookies.txt")).toStdString();
    std::ofstream(file) << "# an old file that anyone could read\n";
    ::chmod(file.c_str(), 0644);

    sentByEngine(session_->profile(), url(hostA_, "/set"));
    sentByTransfer("http://" + hostB_ + "/set-other");
    QTRY_VERIFY(storeHasName("sess"));
    QVERIFY(session_->saveCookies());
    struct stat info {};
    QCOMPARE(::stat(file.c_str(), &info), 0);
    QCOMPARE(info.st_mode & 0777, 0600u);
    const auto saved = readCookieFile(file);
    QCOMPARE(saved.size(), std::size_t(6));
    QVERIFY(std::find(saved.begin(), saved.end(), "#HttpOnly_www.a.example.test\tFALSE\t/\tFALSE\t0\tsess\ts1") !=
            saved.end());
    QVERIFY(QDir(dir_->path()).entryList(QDir::Files).size() == 1); // no temporary left behind

    // A restart: both stores start empty, the file fills them.
    session_.reset();
    clearCookieStore();
    QVERIFY(cookieStoreLines().empty());
    session_ = makeSession(QStringLiteral("restarted"));
    QCOMPARE(cookieStoreLines().size(), std::size_t(6));
    const QString transfer = QString::fromStdString(sentByTransfer("http://" + hostA_ + "/echo"));
    session_->cookies()->pushToEngine(hostA_);
    const QString engine = sentByEngine(session_->profile(), url(hostA_, "/echo"));
    for (const QString& entry : {QStringLiteral("host=h1"), QStringLiteral("dom=d1"), QStringLiteral("sess=s1")}) {
        QVERIFY2(holds(transfer, entry), qPrintable(transfer));
        QVERIFY2(holds(engine, entry), qPrintable(engine));
    }
}

void CookieBridgeTest::refusedCookies_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("why"); // empty: the cookie crosses
    QTest::newRow("plain") << QByteArray("id") << QByteArray("42") << "/"
                           << "";
    QTest::newRow("TAB in the value") << QByteArray("id") << QByteArray("a\tb") << "/"
                                      << "a TAB";
    QTest::newRow("TAB in the name") << QByteArray("i\td") << QByteArray("1") << "/"
                                     << "a TAB";
    QTest::newRow("TAB in the path") << QByteArray("id") << QByteArray("1") << "/a\tb"
                                     << "a TAB";
    QTest::newRow("no name") << QByteArray() << QByteArray("b\tc") << "/"
                             << "no name";
    QTest::newRow("control byte") << QByteArray("ctl") << QByteArray("x\x01y\x7Fz") << "/"
                                  << "a control byte";
    QTest::newRow("CR in the name") << QByteArray("a\rb") << QByteArray("1") << "/"
                                    << "a control byte";
}

// A cookie the engine holds crosses only with a line of seven clean fields; otherwise the reason is
// told, and the line would not have been one cookie.
void CookieBridgeTest::refusedCookies() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, value);
    QFETCH(QString, path);
    QFETCH(QString, why);
    QNetworkCookie cookie(name, value);
    cookie.setDomain(QStringLiteral("www.x.example.test"));
    cookie.setPath(path);
    const QString refusal = QString::fromStdString(cookieRefusal(cookie));
    QVERIFY2(why.isEmpty() ? refusal.isEmpty() : refusal.contains(why), qPrintable(refusal));
    QCOMPARE(cookieLineFault(netscapeLine(cookie)) == CookieLineFault::None, why.isEmpty());
}

// Engine -> file -> transfer with a TAB in a value: the cookie stays the engine's own, with a warning,
// an older value the transfers held for it goes, and no other cookie is made of its parts (an empty
// name with "b<TAB>c" became the cookie b=c). The other cookies cross and survive a restart. This
// engine (Chrome 102) itself drops a cookie with a TAB anywhere, whether from a header, a script or
// setCookie, so its report of one is given through the store's own signal.
void CookieBridgeTest::tabInAValueRoundTrip() {
    sentByEngine(session_->profile(), url(hostA_, "/set-old"));
    QTRY_VERIFY(storeHasName("tabbed") && storeHasName("plain"));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^cookie bridge: .* cookie 'tabbed' .*: a TAB in")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^cookie bridge: .* cookie '' .*no name")));
    QSignalSpy changed(session_->cookies(), &CookieBridge::engineCookieChanged);
    for (const auto& [name, value] : {std::pair{"tabbed", "a\tb"}, std::pair{"", "b\tc"}}) {
        QNetworkCookie reported(name, value);
        reported.setDomain(QStringLiteral("www.a.example.test"));
        reported.setPath(QStringLiteral("/"));
        emit session_->profile()->cookieStore()->cookieAdded(reported);
    }
    QVERIFY(!storeHasName("tabbed"));
    QVERIFY(!storeHasName("b"));
    QCOMPARE(changed.count(), 1); // the old value's removal; nothing of the nameless cookie

    QVERIFY(session_->saveCookies());
    const std::string file = dir_->filePath(QStringLiteral("cookies.txt")).toStdString();
    for (const std::string& line : readCookieFile(file))
        QCOMPARE(cookieLineFault(line), CookieLineFault::None);
    session_.reset();
    clearCookieStore();
    session_ = makeSession(QStringLiteral("restarted"));
    const QString sent = QString::fromStdString(sentByTransfer("http://" + hostA_ + "/echo"));
    QVERIFY2(holds(sent, QStringLiteral("plain=p")), qPrintable(sent));
    QVERIFY2(!sent.contains(QStringLiteral("tabbed")), qPrintable(sent));
    QVERIFY2(!holds(sent, QStringLiteral("b=c")), qPrintable(sent));
}

BROWSER_TEST_MAIN(CookieBridgeTest)
#include "cookie_bridge_test.moc"
