#pragma once
// One cookie store for the transfers and the built-in browser. The web engine's cookie store and
// the process-wide libcurl store (web/http_transfer.h) are kept equal, both ways, as Netscape
// cookie-file lines, so that a host-only cookie stays host-only on both sides:
//   engine -> libcurl: every cookie the engine adds or removes (HttpOnly ones included);
//   libcurl -> engine: before the browser shows a host's page, the store's cookies for that host.
// A cookie written to one side comes back as the engine's signal; the bridge knows what the engine
// holds and lets such an echo end there. An engine cookie that has no clean line (cookieRefusal)
// stays the engine's own, with a warning in the log, and an older value libcurl holds for it is
// removed. The tool's cookie file (web/cookie_file.h) is saved shortly after the engine's cookies
// change, and when the bridge goes.
//
// Window thread only (where the engine's store lives and signals).

#include <QNetworkCookie>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <map>
#include <optional>
#include <string>
#include <string_view>

class QWebEngineCookieStore;

// The Netscape line of a cookie as the engine reports it (a domain without a leading dot is a
// host-only cookie); with `removal` its expiry is 1, which removes it from libcurl's store.
std::string netscapeLine(const QNetworkCookie& cookie, bool removal = false);

// Why the engine's cookie cannot go into libcurl's store (nor the cookie file) as it is, for the log;
// empty when it can. Its line must be one cookie of seven fields: a TAB in its domain, path, name or
// value would split a field in two, and libcurl's store then dropped the cookie or took another one
// out of it (an empty name with the value "b<TAB>c" became the cookie b=c); an empty name has no
// field at all; another control byte must never reach a header line; a domain starting with "#"
// would read back as a comment. Empty only when its line passes cookieLineFault
// (web/http_transfer.h). Such a cookie is refused rather than encoded: the transfers must send a
// cookie exactly as the engine does, or not at all.
std::string cookieRefusal(const QNetworkCookie& cookie);

// A cookie of libcurl's store as the engine takes it: a host-only cookie has an empty domain and
// its host's address as origin; a domain cookie keeps ".domain".
struct EngineCookie {
    QNetworkCookie cookie;
    QUrl origin;
};
// nullopt for a line that is no cookie (a comment, too few fields, an empty domain or name) or that
// holds a control byte other than its TABs.
std::optional<EngineCookie> engineCookieOfLine(std::string_view line);

// Whether a store line's cookie is sent to the host: the same host for a host-only cookie, the
// domain or a host below it for a domain cookie. An empty host: every line.
bool lineAppliesToHost(std::string_view line, std::string_view host);

class CookieBridge : public QObject {
    Q_OBJECT
public:
    // Connects to the engine's store and copies libcurl's whole store into it. An empty
    // cookieFilePath: nothing is saved.
    CookieBridge(QWebEngineCookieStore* store, std::string cookieFilePath, QObject* parent = nullptr);
    // Saves the cookie file.
    ~CookieBridge() override;

    // libcurl's cookies for the host (all of them for an empty host) into the engine, those it does
    // not already hold as they are. A load started after this call carries them.
    void pushToEngine(std::string_view host = {});
    // Writes the cookie file now.
    bool save();
    const std::string& cookieFilePath() const { return cookieFilePath_; }

signals:
    // A cookie of the engine reached libcurl's store (not an echo of the bridge's own).
    void engineCookieChanged();

private:
    void engineAdded(const QNetworkCookie& cookie);
    void engineRemoved(const QNetworkCookie& cookie);

    QWebEngineCookieStore* store_;
    std::string cookieFilePath_;
    // What the engine holds, by domain, path and name: its line.
    std::map<std::string, std::string> engineCookies_;
    QTimer saveTimer_;
};
