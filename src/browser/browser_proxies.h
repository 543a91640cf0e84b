#pragma once
// The engines' own proxies in the built-in browser. The web engine takes its proxy settings once, at
// its start, from its command line: a proxy auto-config script (a data: address, so nothing is
// fetched) sends the hosts of each engine's domain through that engine's first proxy, and every
// other host directly. The script holds no credentials: the web engine asks for them when the proxy
// does (QWebEnginePage::proxyAuthenticationRequired), and the answer comes from the same list.

#include "engines/engine_profile.h"

#include <functional>
#include <string>
#include <vector>

class QAuthenticator;
class QString;
class QUrl;
class QWebEnginePage;

struct BrowserProxy {
    std::string domain;  // the engine's domain: the host itself and every host below it
    std::string address; // the proxy as configured: [SCHEME://][USER:PASSWORD@]HOST[:PORT]
};

// The first proxy of each engine that has any, in the engines' order, except that a domain inside
// another's comes before it (its hosts go through its own engine's proxy). `proxiesOf` gives an
// engine's configured proxies (from --proxy or the settings).
std::vector<BrowserProxy>
browserProxies(const EngineTable& profiles,
               const std::function<std::vector<std::string>(const EngineProfile&)>& proxiesOf);

// The auto-config script's answer for a proxy address: "PROXY host:port", "HTTPS host:port" or
// "SOCKS5 host:port" (the port libcurl would use when none is given); empty when it is not a proxy
// address.
std::string proxyDirective(const std::string& address);

// The script: FindProxyForURL sends each listed domain's hosts through its proxy, all else DIRECT.
std::string proxyAutoConfigScript(const std::vector<BrowserProxy>& proxies);

// The web engine's switch that installs the script; empty when there are no proxies.
std::string proxyAutoConfigSwitch(const std::vector<BrowserProxy>& proxies);

// Fills `authenticator` with the credentials of the proxy on `proxyHost` that serves `requestUrl`'s
// host (or, failing that, of any listed proxy on that host). False when there are none: the web
// engine then shows the proxy's refusal.
bool fillProxyCredentials(const std::vector<BrowserProxy>& proxies, const QUrl& requestUrl, const QString& proxyHost,
                          QAuthenticator* authenticator);

// Answers the page's proxy credential requests from the list, at most twice per load (credentials
// the proxy refuses are not sent again and again).
void answerProxyCredentials(QWebEnginePage* page, std::vector<BrowserProxy> proxies);
