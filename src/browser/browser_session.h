#pragma once
// The built-in browser's side of the tool: one persistent web-engine profile that shares its
// cookies with the transfers (CookieBridge), and a pool of pages without a view, one per engine,
// that fetch query addresses for the browser route: the page loads, its scripts build the results,
// and the document (without its <script> and <template> elements) is handed to the same extraction as any page.
//
// The session and everything it makes live on the thread that created it (the window's, or the
// command-line checker's Qt thread); pages created on another thread never load. Run threads reach
// it only through BrowserRoute, by queued calls. The profile and the pages are created on first use.

#include "browser/browser_proxies.h"
#include "engines/page_route.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class CookieBridge;
class QWebEngineProfile;
class PoolPage;
class EngineAgents;

struct BrowserSettings {
    // The web engine's storage (cache, local storage); empty: "webengine" in the application's data
    // location (QStandardPaths::AppDataLocation).
    QString storagePath;
    // The tool's cookie file; empty: none is read or written.
    std::string cookieFilePath;
    // The agent for every engine (浏览器标识); empty: each engine's route's own (engineAgent).
    std::string agent;
    // The profile's name; its storage is kept apart by it.
    QString profileName = QStringLiteral("originality");
    // How long a page may take to load and build its results (a page whose results container is
    // there but still empty is waited for this long).
    std::chrono::milliseconds pageTimeout{30000};
    // How long after loading a page without the results container is given to build it before its
    // document is taken as it stands (a challenge, a page the engine changed: the reader then says
    // what it is, and a page without results or refusal is never counted).
    std::chrono::milliseconds settleTime{2000};
    // The engines' proxies for its pages (browserProxies): the same list must have gone to
    // prepareWebEngineEnvironment, which routes the pages; the session answers the proxies'
    // requests for credentials from it.
    std::vector<BrowserProxy> proxies;
};

// A page fetched for a run: filled on the session's thread, waited for on the run's.
struct PendingPage {
    std::mutex mutex;
    std::condition_variable_any changed;
    bool done = false;
    FetchedPage page;
    void give(FetchedPage result);
};

// Sets up the environment the web engine reads at start (before the application object exists):
// adds --disable-background-timer-throttling to QTWEBENGINE_CHROMIUM_FLAGS (a page without a view
// would otherwise run its timers about once a second), keeping what is there; as root, where the
// engine refuses to start with its sandbox, sets QTWEBENGINE_DISABLE_SANDBOX and says so once on
// standard error; with engines' proxies, adds the proxy auto-config switch (proxyAutoConfigSwitch),
// unless the variable already chooses the proxies itself. Idempotent.
void prepareWebEngineEnvironment(const std::vector<BrowserProxy>& proxies = {});

// A JavaScript string literal holding the text.
QString javaScriptString(const QString& text);

// The readiness script's console message, and the scripts run in a page (exposed for tests).
QString readinessScript(const QString& selector);
QString documentScript(const QString& selector, bool whateverIsThere);

// The selector that a page of the engine waits for: a result item inside its results container, or
// its "no results" sign. A container alone is no results yet: a script may be about to fill it.
std::string readinessSelector(const EngineProfile& engine);
// The script that says (true) whether a page that has settled after loading is taken as it stands:
// whenever it does not hold a results container without a result and without a "no results" sign.
QString settledScript(const EngineProfile& engine);

// The domain whose hosts count as the engine's: its search host without its port and a leading
// "www.", in lower case.
QString engineDomain(const EngineProfile& engine);

// Whether an address is the engine's search address (its host and search path): a results page of
// the engine when the page also holds results.
bool isEngineSearchAddress(const EngineProfile& profile, const QUrl& address);

class BrowserSession : public QObject {
    Q_OBJECT
public:
    explicit BrowserSession(BrowserSettings settings, QObject* parent = nullptr);
    ~BrowserSession() override;

    // The shared profile, created on the first call: named, persistent storage, cookies kept by the
    // tool's file (the engine's own cookie persistence is off: deleting the file forgets them all),
    // the configured agent, and the cookie bridge.
    QWebEngineProfile* profile();
    CookieBridge* cookies();
    const BrowserSettings& settings() const { return settings_; }

    // The engine's agent goes with every request to its host; call before the engine's pages load.
    void useEngine(const EngineProfile& engine);

    // Session's thread. Loads the address in the engine's page and gives the document to `pending`
    // when the results container is there (or the page has settled, failed, or timed out).
    void fetchPage(const EngineProfile& engine, const GbkText& address, std::shared_ptr<PendingPage> pending);
    // Session's thread. Ends a fetch that its run no longer waits for.
    void abandon(const std::shared_ptr<PendingPage>& pending);

    // Writes the tool's cookie file from the transfers' store (which holds the browser's cookies).
    bool saveCookies();

    // Pages made so far (one per engine used).
    int pageCount() const { return static_cast<int>(pages_.size()); }

private:
    BrowserSettings settings_;
    QWebEngineProfile* profile_ = nullptr;
    CookieBridge* bridge_ = nullptr;
    EngineAgents* agents_ = nullptr;
    std::map<int, PoolPage*> pages_;
};

// The browser route: each page through the session's page for the engine. fetch() is called on the
// run's thread and waits (at most the session's page timeout and a margin; a stop ends the wait at
// once) for the session's thread to do the work. The session must outlive the route's runs.
class BrowserRoute : public PageRoute {
public:
    explicit BrowserRoute(BrowserSession* session);
    FetchedPage fetch(const EngineProfile& profile, const GbkText& address, std::stop_token stop) override;

private:
    BrowserSession* session_;
    std::chrono::milliseconds wait_;
};
