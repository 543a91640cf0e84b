#include "browser/browser_session.h"

#include "browser/cookie_bridge.h"
#include "web/cookie_file.h"
#include "web/url_cookie.h"

#include <QDebug>
#include <QStandardPaths>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

constexpr std::string_view NoThrottling = "--disable-background-timer-throttling";
const QString ReadyMessage = QStringLiteral("originality:results-ready");

QString hostOfSearch(const EngineProfile& engine) {
    const QString host = QString::fromStdString(engine.searchHost);
    return host.left(host.indexOf(u':') < 0 ? host.size() : host.indexOf(u':')).toLower();
}

FetchedPage failedPage(FetchFailure failure) {
    FetchedPage page;
    page.failure = failure;
    return page;
}

// A page that navigates again and again (a script shell that replaces or reloads itself, a refresh,
// a chain of redirects) is stopped for good after this many navigations of its main frame for one
// fetch, and read as it stands: it will never show results, and each navigation is a request to the
// engine.
constexpr int MaximumNavigationsPerFetch = 5;

// Counts the requests one page sends to the engine's host, whatever sends them (a navigation, a
// redirect, the page's own requests).
class EngineRequestCounter : public QWebEngineUrlRequestInterceptor {
public:
    EngineRequestCounter(QString host, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent), host_(std::move(host)) {}
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        if (info.requestUrl().host().toLower() == host_)
            ++count_;
    }
    // The requests counted since the last call.
    int take() { return count_.exchange(0); }

private:
    QString host_;
    std::atomic<int> count_{0};
};

} // namespace

QString engineDomain(const EngineProfile& engine) {
    QString host = hostOfSearch(engine);
    if (host.startsWith(QStringLiteral("www.")))
        host.remove(0, 4);
    return host;
}

// The agent per engine: every request to a host of an engine's domain carries the engine's agent,
// the same the transfers send, so that a challenge's cookie bound to it holds on both sides.
class EngineAgents : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void set(const QString& domain, const QByteArray& agent) {
        std::lock_guard lock(mutex_);
        agents_.insert(domain, agent);
    }
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QString host = info.requestUrl().host().toLower();
        std::lock_guard lock(mutex_);
        for (auto it = agents_.cbegin(); it != agents_.cend(); ++it) {
            if (host == it.key() || host.endsWith(u'.' + it.key())) {
                info.setHttpHeader(QByteArrayLiteral("User-Agent"), it.value());
                return;
            }
        }
    }

private:
    std::mutex mutex_;
    QHash<QString, QByteArray> agents_;
};

// One engine's page without a view. Fetches one address at a time; a new fetch replaces the one
// before (whose run no longer waits).
class PoolPage : public QWebEnginePage {
public:
    PoolPage(QWebEngineProfile* profile, const EngineProfile& engine, const BrowserSettings& settings, QObject* parent)
        : QWebEnginePage(profile, parent), selector_(QString::fromStdString(readinessSelector(engine))),
          settledCheck_(settledScript(engine)), requests_(new EngineRequestCounter(hostOfSearch(engine), this)) {
        setUrlRequestInterceptor(requests_);
        // Only the document counts: no icon, no images.
        QWebEnginePage::settings()->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
        QWebEnginePage::settings()->setAttribute(QWebEngineSettings::AutoLoadImages, false);
        QWebEngineScript ready;
        ready.setName(QStringLiteral("results-ready"));
        ready.setInjectionPoint(QWebEngineScript::DocumentCreation);
        ready.setWorldId(QWebEngineScript::MainWorld);
        ready.setRunsOnSubFrames(false);
        ready.setSourceCode(readinessScript(selector_));
        scripts().insert(ready);

        timeout_.setSingleShot(true);
        timeout_.setInterval(settings.pageTimeout);
        settle_.setSingleShot(true);
        settle_.setInterval(settings.settleTime);
        connect(&timeout_, &QTimer::timeout, this, [this] {
            if (loaded_) {
                takeDocument(true);
            } else {
                triggerAction(QWebEnginePage::Stop);
                finish(failedPage(FetchFailure::TimedOut));
            }
        });
        connect(&settle_, &QTimer::timeout, this, &PoolPage::settled);
        // loadingChanged, not loadFinished: it tells the status of an error page and the cause of a
        // failed load, and loadFinished comes before it.
        connect(this, &QWebEnginePage::loadingChanged, this, &PoolPage::loadingChanged);
    }

    void start(const GbkText& address, std::shared_ptr<PendingPage> pending) {
        if (pending_)
            pending_->give(failedPage(FetchFailure::Stopped));
        pending_ = std::move(pending);
        ++serial_;
        started_ = false;
        loaded_ = false;
        navigations_ = 0;
        halted_ = false;
        status_ = 200;
        settle_.stop();
        timeout_.start();
        load(QUrl::fromEncoded(QByteArray(address.data(), static_cast<qsizetype>(address.size()))));
    }

    void abandon(const std::shared_ptr<PendingPage>& pending) {
        if (pending_ != pending)
            return;
        pending_.reset();
        timeout_.stop();
        settle_.stop();
        triggerAction(QWebEnginePage::Stop);
    }

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int, const QString&) override {
        if (message == ReadyMessage && pending_ && started_)
            takeDocument(false);
    }
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }

    // Navigations are counted where they are asked for: a page that replaces itself may never finish
    // a load. Without a fetch under way the page stays as it stands.
    bool acceptNavigationRequest(const QUrl&, NavigationType, bool isMainFrame) override {
        if (!isMainFrame)
            return true;
        if (!pending_ || halted_)
            return false;
        if (++navigations_ <= MaximumNavigationsPerFetch)
            return true;
        halted_ = true;
        QMetaObject::invokeMethod(
            this, [this, serial = serial_] {
                if (serial == serial_ && pending_) {
                    triggerAction(QWebEnginePage::Stop);
                    takeDocument(true);
                }
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    void loadingChanged(const QWebEngineLoadingInfo& info) {
        constexpr int Aborted = -3; // a load replaced by the next one, or stopped: not this page's fate
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
            started_ = true;
            loaded_ = false;
            settle_.stop();
            return;
        }
        // The end of the load before this fetch's (its document is still the page's until the new
        // one commits) says nothing about this fetch.
        if (!started_)
            return;
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            return;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            return;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            loaded(false);
            return;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            break;
        }
        if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
            // An error page of the server's own: it is the answer, and builds no results.
            status_ = info.errorCode();
            loaded(true);
            return;
        }
        if (info.errorCode() == Aborted || !pending_)
            return;
        switch (info.errorDomain()) {
        case QWebEngineLoadingInfo::DnsErrorDomain:
            finish(failedPage(FetchFailure::HostNotFound));
            break;
        default:
            // net::ERR_TIMED_OUT, net::ERR_CONNECTION_TIMED_OUT
            finish(failedPage(info.errorCode() == -7 || info.errorCode() == -118 ? FetchFailure::TimedOut
                                                                                 : FetchFailure::ConnectFailed));
            break;
        }
    }

    void loaded(bool final) {
        if (!pending_)
            return;
        loaded_ = true;
        if (final) {
            takeDocument(true);
            return;
        }
        takeDocument(false);
        settle_.start();
    }

    // The page has had its settle time after loading: taken as it stands, unless it holds the
    // results container still empty (its script has yet to fill it: the time-out takes it then).
    void settled() {
        if (!pending_)
            return;
        runJavaScript(settledCheck_, QWebEngineScript::ApplicationWorld,
                      [this, serial = serial_](const QVariant& takeNow) {
                          if (serial == serial_ && pending_ && takeNow.toBool())
                              takeDocument(true);
                      });
    }

    // The document, when it is whole (a result in the container, or the "no results" sign) or
    // `whateverIsThere`.
    void takeDocument(bool whateverIsThere) {
        if (!pending_)
            return;
        const quint64 serial = serial_;
        runJavaScript(documentScript(selector_, whateverIsThere), QWebEngineScript::ApplicationWorld,
                      [this, serial](const QVariant& result) {
                          if (serial != serial_ || !pending_ || result.typeId() != QMetaType::QString)
                              return;
                          FetchedPage page;
                          const QByteArray html = result.toString().toUtf8();
                          page.body.assign(html.constData(), static_cast<std::size_t>(html.size()));
                          page.status = status_;
                          page.contentType = "text/html; charset=utf-8";
                          page.finalUrl = url().toEncoded().toStdString();
                          page.rendered = true;
                          page.requests = requests_->take();
                          finish(std::move(page));
                      });
    }

    void finish(FetchedPage page) {
        timeout_.stop();
        settle_.stop();
        if (auto pending = std::exchange(pending_, nullptr)) {
            if (!page.rendered)
                page.requests = requests_->take();
            pending->give(std::move(page));
        }
    }

    QString selector_;
    QString settledCheck_;
    EngineRequestCounter* requests_;
    std::shared_ptr<PendingPage> pending_;
    quint64 serial_ = 0;
    bool started_ = false; // this fetch's load has started
    bool loaded_ = false;
    int navigations_ = 0;  // of the main frame, asked for during this fetch
    bool halted_ = false;  // too many navigations: the page stays as it stands
    long status_ = 200;
    QTimer timeout_;
    QTimer settle_;
};

void PendingPage::give(FetchedPage result) {
    {
        std::lock_guard lock(mutex);
        if (done)
            return;
        page = std::move(result);
        done = true;
    }
    changed.notify_all();
}

QString javaScriptString(const QString& text) {
    QString out = QStringLiteral("'");
    for (const QChar c : text) {
        if (c == u'\\' || c == u'\'')
            out += u'\\';
        if (c == u'\n')
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out + u'\'';
}

void prepareWebEngineEnvironment(const std::vector<BrowserProxy>& proxies) {
    std::string flags = qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").toStdString();
    const auto add = [&flags](const std::string& flag) {
        flags += flags.empty() ? "" : " ";
        flags += flag;
    };
    if (flags.find(NoThrottling) == std::string::npos)
        add(std::string(NoThrottling));
    // Proxies chosen on the engine's own command line win over the settings'.
    const bool proxiesGiven = flags.find("--proxy-pac-url") != std::string::npos ||
                              flags.find("--proxy-server") != std::string::npos ||
                              flags.find("--no-proxy-server") != std::string::npos;
    if (!proxies.empty() && !proxiesGiven)
        add(proxyAutoConfigSwitch(proxies));
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", QByteArray::fromStdString(flags));
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        std::fputs("Running as root: the web engine's sandbox is switched off (QTWEBENGINE_DISABLE_SANDBOX=1).\n",
                   stderr);
    }
}

QString readinessScript(const QString& selector) {
    return QStringLiteral(
               "(function () {\n"
               "  var selector = %1;\n"
               "  function ready() {\n"
               "    if (!document.querySelector(selector)) return false;\n"
               "    console.log(%2);\n"
               "    return true;\n"
               "  }\n"
               "  if (ready()) return;\n"
               "  var observer = new MutationObserver(function () { if (ready()) observer.disconnect(); });\n"
               "  observer.observe(document, {childList: true, subtree: true});\n"
               "})();")
        .arg(javaScriptString(selector), javaScriptString(ReadyMessage));
}

QString documentScript(const QString& selector, bool whateverIsThere) {
    // An empty answer comes out as an empty document; it is handed back as an empty body.
    return QStringLiteral(
               "(function () {\n"
               "  var root = document.documentElement;\n"
               "  if (!%2 && !document.querySelector(%1)) return null;\n"
               "  if (!root) return '';\n"
               "  if (document.body && !document.body.innerHTML && document.head && !document.head.innerHTML)\n"
               "    return '';\n"
               "  var copy = root.cloneNode(true);\n"
               "  var scripts = copy.querySelectorAll('script, template');\n"
               "  for (var i = 0; i < scripts.length; ++i) scripts[i].remove();\n"
               "  return copy.outerHTML;\n"
               "})()")
        .arg(javaScriptString(selector), whateverIsThere ? QStringLiteral("true") : QStringLiteral("false"));
}

std::string readinessSelector(const EngineProfile& engine) {
    std::vector<std::string> selectors;
    for (const std::string& container : engine.layout.containers) {
        for (const std::string& item : engine.layout.items)
            selectors.push_back(container + " " + item);
    }
    selectors.insert(selectors.end(), engine.layout.noResultsElements.begin(), engine.layout.noResultsElements.end());
    return selectorList(selectors);
}

QString settledScript(const EngineProfile& engine) {
    QString texts;
    for (const std::string& text : engine.layout.noResultsTexts)
        texts += (texts.isEmpty() ? QString() : QStringLiteral(", ")) + javaScriptString(QString::fromStdString(text));
    return QStringLiteral(
               "(function () {\n"
               "  if (!document.querySelector(%1)) return true;\n"
               "  if (document.querySelector(%2)) return true;\n"
               "  var text = document.body ? document.body.textContent : '';\n"
               "  return [%3].some(function (sign) { return text.indexOf(sign) >= 0; });\n"
               "})()")
        .arg(javaScriptString(QString::fromStdString(selectorList(engine.layout.containers))),
             javaScriptString(QString::fromStdString(readinessSelector(engine))), texts);
}

bool isEngineSearchAddress(const EngineProfile& profile, const QUrl& address) {
    QString host = address.host().toLower();
    if (address.port() != -1)
        host += u':' + QString::number(address.port());
    if (host != QString::fromStdString(profile.searchHost).toLower())
        return false;
    const QByteArray pathAndQuery =
        address.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    return pathAndQuery.startsWith(QByteArray::fromStdString(profile.searchPath));
}

BrowserSession::BrowserSession(BrowserSettings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)) {
    if (!settings_.cookieFilePath.empty()) {
        for (const std::string& note : loadCookieFile(settings_.cookieFilePath).notes)
            qWarning().noquote() << QString::fromStdString(note);
    }
}

BrowserSession::~BrowserSession() {
    // Pages before their profile; the bridge saves the cookie file as it goes.
    for (auto& [id, page] : pages_)
        delete page;
    pages_.clear();
    delete bridge_;
    delete profile_;
}

QWebEngineProfile* BrowserSession::profile() {
    if (profile_)
        return profile_;
    const QString storage =
        settings_.storagePath.isEmpty()
            ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/webengine")
            : settings_.storagePath;
    profile_ = new QWebEngineProfile(settings_.profileName);
    profile_->setPersistentStoragePath(storage);
    profile_->setCachePath(storage + QStringLiteral("/cache"));
    // The tool's cookie file is the only lasting copy of the cookies: the engine's own would restore
    // cookies that the transfers never hear of, and outlive the deleted file.
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    if (!settings_.agent.empty() && !holdsControlByte(settings_.agent))
        profile_->setHttpUserAgent(QString::fromStdString(settings_.agent));
    agents_ = new EngineAgents(this);
    profile_->setUrlRequestInterceptor(agents_);
    bridge_ = new CookieBridge(profile_->cookieStore(), settings_.cookieFilePath, this);
    return profile_;
}

bool BrowserSession::saveCookies() {
    return !settings_.cookieFilePath.empty() && saveCookieFile(settings_.cookieFilePath);
}

CookieBridge* BrowserSession::cookies() {
    profile();
    return bridge_;
}

void BrowserSession::useEngine(const EngineProfile& engine) {
    profile();
    agents_->set(engineDomain(engine), QByteArray::fromStdString(engineAgent(engine, settings_.agent)));
}

void BrowserSession::fetchPage(const EngineProfile& engine, const GbkText& address,
                               std::shared_ptr<PendingPage> pending) {
    PoolPage*& page = pages_[static_cast<int>(engine.id)];
    if (!page) {
        useEngine(engine);
        page = new PoolPage(profile(), engine, settings_, nullptr);
        answerProxyCredentials(page, settings_.proxies);
    }
    const QUrl url = QUrl::fromEncoded(QByteArray(address.data(), static_cast<qsizetype>(address.size())));
    bridge_->pushToEngine(url.host().toStdString());
    page->start(address, std::move(pending));
}

void BrowserSession::abandon(const std::shared_ptr<PendingPage>& pending) {
    for (auto& [id, page] : pages_)
        page->abandon(pending);
}

BrowserRoute::BrowserRoute(BrowserSession* session)
    : session_(session), wait_(session->settings().pageTimeout + std::chrono::seconds(5)) {}

FetchedPage BrowserRoute::fetch(const EngineProfile& profile, const GbkText& address, std::stop_token stop) {
    if (stop.stop_requested())
        return failedPage(FetchFailure::Stopped);
    auto pending = std::make_shared<PendingPage>();
    BrowserSession* session = session_;
    const bool posted = QMetaObject::invokeMethod(
        session, [session, profile, address, pending] { session->fetchPage(profile, address, pending); },
        Qt::QueuedConnection);
    if (!posted)
        return failedPage(FetchFailure::ConnectFailed);
    {
        std::unique_lock lock(pending->mutex);
        if (pending->changed.wait_for(lock, stop, wait_, [&] { return pending->done; }))
            return std::move(pending->page);
    }
    // Stopped, or the session's thread did not answer in time (its event loop may have ended).
    QMetaObject::invokeMethod(
        session, [session, pending] { session->abandon(pending); }, Qt::QueuedConnection);
    return failedPage(stop.stop_requested() ? FetchFailure::Stopped : FetchFailure::TimedOut);
}
