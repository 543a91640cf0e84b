/*
 * Turns each engine's configured proxies into one proxy per engine domain, then uses that list in
 * two ways. browserProxies builds the list once. proxyDirective turns an address into the script's
 * answer; proxyAutoConfigScript chains those answers into FindProxyForURL, and
 * proxyAutoConfigSwitch wraps the script as a command-line switch. At page time,
 * answerProxyCredentials hooks a page's credential requests, and fillProxyCredentials matches the
 * asking proxy host and the request's host against the same list, so no password ever enters the
 * script.
 */
#include "browser/browser_proxies.h"

#include "browser/browser_session.h"
#include "config/proxy_settings.h"

#include <QAuthenticator>
#include <QByteArray>
#include <QUrl>
#include <QWebEnginePage>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// Brackets are stripped so that an IPv6 proxy host written "[::1]" compares equal to the bare
// "::1".
QString lowerHost(const QString& host) {
    QString out = host.toLower();
    if (out.startsWith(u'[') && out.endsWith(u']'))
        out = out.mid(1, out.size() - 2);
    return out;
}

// A host matches exactly or as a host below the domain: "news.example.com" is in "example.com",
// but "badexample.com" is not.
bool inDomain(const QString& host, const QString& domain) {
    return host == domain || host.endsWith(u'.' + domain);
}

QString decoded(const std::string& text) {
    return QString::fromStdString(decodedCredential(text));
}

} // namespace

std::vector<BrowserProxy>
browserProxies(const EngineTable& profiles,
               const std::function<std::vector<std::string>(const EngineProfile&)>& proxiesOf) {
    std::vector<BrowserProxy> out;
    for (const EngineProfile& profile : profiles) {
        // Only the first address that yields a directive counts: unparsable addresses are skipped,
        // and an engine with none gets no entry.
        for (const std::string& address : proxiesOf(profile)) {
            if (!proxyDirective(address).empty()) {
                out.push_back({engineDomain(profile).toStdString(), address});
                break;
            }
        }
    }
    // A domain inside another (an engine searching on a host below another engine's domain) comes
    // first: the script and the credentials take the first domain a host is in.
    std::stable_sort(out.begin(), out.end(), [](const BrowserProxy& a, const BrowserProxy& b) {
        // Depth is the count of dots: "a.example.com" (two) sorts before "example.com" (one), and
        // stable_sort keeps the engines' order among equal counts.
        const auto labels = [](const std::string& domain) { return std::count(domain.begin(), domain.end(), '.'); };
        return labels(a.domain) > labels(b.domain);
    });
    return out;
}

std::string proxyDirective(const std::string& address) {
    const std::optional<ProxyAddress> parsed = parseProxyAddress(address);
    if (!parsed)
        return {};
    const ProxyAddress& parts = *parsed;
    const std::string where = parts.host + ':' + proxyPort(parts);
    if (parts.scheme == "https")
        return "HTTPS " + where;
    if (parts.scheme == "socks5" || parts.scheme == "socks5h")
        return "SOCKS5 " + where; // the web engine always lets a SOCKS5 proxy look the name up
    return "PROXY " + where;
}

std::string proxyAutoConfigScript(const std::vector<BrowserProxy>& proxies) {
    QString script = QStringLiteral("function FindProxyForURL(url, host) {\n  host = host.toLowerCase();\n");
    for (const BrowserProxy& proxy : proxies) {
        const std::string directive = proxyDirective(proxy.address);
        // An entry is skipped when its address does not parse or its domain is empty.
        if (directive.empty() || proxy.domain.empty())
            continue;
        // javaScriptString quotes and escapes the text, so the domain and directive go into the
        // script as string literals.
        const QString domain = javaScriptString(QString::fromStdString(proxy.domain));
        script += QStringLiteral("  if (host == %1 || dnsDomainIs(host, '.' + %1)) return %2;\n")
                      .arg(domain, javaScriptString(QString::fromStdString(directive)));
    }
    script += QStringLiteral("  return 'DIRECT';\n}\n");
    return script.toStdString();
}

std::string proxyAutoConfigSwitch(const std::vector<BrowserProxy>& proxies) {
    if (proxies.empty())
        return {};
    const QByteArray script = QByteArray::fromStdString(proxyAutoConfigScript(proxies));
    // Base64 keeps the script's spaces, quotes and newlines out of the switch, which
    // prepareWebEngineEnvironment joins to the other flags with spaces.
    return "--proxy-pac-url=data:application/x-javascript-config;base64," + script.toBase64().toStdString();
}

bool fillProxyCredentials(const std::vector<BrowserProxy>& proxies, const QUrl& requestUrl, const QString& proxyHost,
                          QAuthenticator* authenticator) {
    const QString host = requestUrl.host().toLower();
    const QString asked = lowerHost(proxyHost);
    // A proxy on the asking host whose domain holds the request's host wins at once. Failing that,
    // the first proxy on that host with credentials is used.
    const BrowserProxy* chosen = nullptr;
    for (const BrowserProxy& proxy : proxies) {
        const std::optional<ProxyAddress> parts = parseProxyAddress(proxy.address);
        if (!parts || !parts->hasCredentials || lowerHost(QString::fromStdString(parts->host)) != asked)
            continue;
        if (inDomain(host, QString::fromStdString(proxy.domain))) {
            chosen = &proxy;
            break;
        }
        if (!chosen)
            chosen = &proxy;
    }
    if (!chosen)
        return false;
    // The address parsed inside the loop, so parts is set here.
    const std::optional<ProxyAddress> parts = parseProxyAddress(chosen->address);
    authenticator->setUser(decoded(parts->user));
    authenticator->setPassword(decoded(parts->password));
    return true;
}

void answerProxyCredentials(QWebEnginePage* page, std::vector<BrowserProxy> proxies) {
    if (proxies.empty())
        return;
    // The counter is shared by both handlers and reset at each loadStarted, so the limit applies
    // per load.
    auto answered = std::make_shared<int>(0);
    QObject::connect(page, &QWebEnginePage::loadStarted, page, [answered] { *answered = 0; });
    QObject::connect(page, &QWebEnginePage::proxyAuthenticationRequired, page,
                     [proxies = std::move(proxies), answered](const QUrl& requestUrl, QAuthenticator* authenticator,
                                                              const QString& proxyHost) {
                         constexpr int MaximumAnswersPerLoad = 2;
                         if (*answered >= MaximumAnswersPerLoad)
                             return;
                         // The counter grows only when credentials were filled. Once it reaches
                         // the limit, the authenticator is left as it is.
                         if (fillProxyCredentials(proxies, requestUrl, proxyHost, authenticator))
                             ++*answered;
                     });
}
