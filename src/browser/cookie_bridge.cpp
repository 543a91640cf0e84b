/*
 * Translates between QNetworkCookie and Netscape cookie-file lines, and keeps the engine's cookie
 * store and libcurl's store matched. engineCookies_ maps a domain, path and name key to the line
 * last known to be in the engine. pushToEngine records that line before calling setCookie, and
 * engineAdded and engineRemoved compare against it, so the engine's echo of a pushed cookie stops
 * there. Changes made by the engine reach addToCookieStore as new lines, or as removal lines with
 * expiry 1, and restart a 300 ms single-shot timer that saves the cookie file; the destructor
 * saves it too.
 */
#include "browser/cookie_bridge.h"

#include "web/cookie_file.h"
#include "web/http_transfer.h"

#include <QDateTime>
#include <QDebug>
#include <QWebEngineCookieStore>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <vector>

namespace {

constexpr std::string_view HttpOnlyPrefix = "#HttpOnly_";

std::string text(const QByteArray& bytes) {
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The fields of a store line, with the HttpOnly mark taken off the domain.
struct LineFields {
    bool httpOnly = false;
    std::string_view domain;
    bool tailMatch = false;
    std::string_view path;
    bool secure = false;
    long long expiry = 0;
    std::string_view name;
    std::string_view value;
};

// "#HttpOnly_.a.com\tTRUE\t/\tFALSE\t0\tid\t1" yields httpOnly true and domain ".a.com"; any other
// line starting with '#' is a comment. Six fields must each end in a TAB, and everything after the
// sixth TAB, further TABs included, is the value.
std::optional<LineFields> splitLine(std::string_view line) {
    LineFields fields;
    if (line.starts_with(HttpOnlyPrefix)) {
        fields.httpOnly = true;
        line.remove_prefix(HttpOnlyPrefix.size());
    } else if (line.starts_with('#')) {
        return std::nullopt;
    }
    std::vector<std::string_view> parts;
    while (parts.size() < 6) {
        const auto tab = line.find('\t');
        if (tab == std::string_view::npos) {
            return std::nullopt;
        }
        parts.push_back(line.substr(0, tab));
        line.remove_prefix(tab + 1);
    }
    parts.push_back(line); // the value may be empty
    fields.domain = parts[0];
    fields.tailMatch = parts[1] == "TRUE";
    fields.path = parts[2];
    fields.secure = parts[3] == "TRUE";
    // An expiry that does not parse leaves 0, which engineCookieOfLine treats as a session cookie.
    std::from_chars(parts[4].data(), parts[4].data() + parts[4].size(), fields.expiry);
    fields.name = parts[5];
    fields.value = parts[6];
    if (fields.domain.empty() || fields.name.empty()) {
        return std::nullopt;
    }
    return fields;
}

bool isControlByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

bool holdsByte(std::string_view text, bool (*test)(char)) {
    return std::any_of(text.begin(), text.end(), test);
}

// A cookie's name or domain for the log: control bytes as "?".
std::string shownName(std::string name) {
    std::replace_if(name.begin(), name.end(), isControlByte, '?');
    return name;
}

std::string keyOf(std::string_view domain, std::string_view path, std::string_view name) {
    std::string key(domain);
    key += '\t';
    key += path;
    key += '\t';
    key += name;
    return key;
}

std::string keyOf(const QNetworkCookie& cookie) {
    // An empty path is keyed as "/", as netscapeLine writes it, so an engine cookie and its own
    // line share one key.
    const std::string path = cookie.path().isEmpty() ? std::string("/") : cookie.path().toStdString();
    return keyOf(cookie.domain().toStdString(), path, text(cookie.name()));
}

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

} // namespace

// The tail-match field comes only from a leading dot: ".a.com" gives TRUE, "a.com" gives FALSE.
// Expiry 0 marks a session cookie. A persistent cookie gets at least 2, so a past date never turns
// into 0 (session) or 1 (the removal value); a date at epoch second 0, for example, gives 2.
std::string netscapeLine(const QNetworkCookie& cookie, bool removal) {
    const std::string domain = cookie.domain().toStdString();
    std::string line = cookie.isHttpOnly() ? std::string(HttpOnlyPrefix) : std::string();
    line += domain;
    line += domain.starts_with('.') ? "\tTRUE\t" : "\tFALSE\t";
    line += cookie.path().isEmpty() ? std::string("/") : cookie.path().toStdString();
    line += cookie.isSecure() ? "\tTRUE\t" : "\tFALSE\t";
    long long expiry = 0;
    if (removal) {
        expiry = 1;
    } else if (!cookie.isSessionCookie()) {
        expiry = std::max<long long>(2, cookie.expirationDate().toSecsSinceEpoch());
    }
    line += std::to_string(expiry);
    line += '\t';
    line += text(cookie.name());
    line += '\t';
    line += text(cookie.value());
    return line;
}

std::string cookieRefusal(const QNetworkCookie& cookie) {
    // A domain starting with "#" would read back as a comment or as the HttpOnly mark.
    if (!cookie.domain().startsWith(u'#') && cookieLineFault(netscapeLine(cookie)) == CookieLineFault::None) {
        return {};
    }
    const std::string name = text(cookie.name());
    const std::string parts[] = {cookie.domain().toStdString(), cookie.path().toStdString(), name,
                                 text(cookie.value())};
    const auto isTab = [](char c) {
        return c == '\t';
    };
    // The reasons are checked in order (no name, then a TAB, then another control byte); the
    // domain wording remains when none of them applies.
    std::string why = "its domain is not one of a cookie line"; // none, or one that reads as a comment
    if (name.empty()) {
        why = "it has no name";
    } else if (std::any_of(std::begin(parts), std::end(parts),
                           [&](const std::string& p) { return holdsByte(p, isTab); })) {
        why = "a TAB in its domain, path, name or value";
    } else if (std::any_of(std::begin(parts), std::end(parts),
                           [](const std::string& p) { return holdsByte(p, isControlByte); })) {
        why = "a control byte in its domain, path, name or value";
    }
    return "cookie bridge: the web engine's cookie '" + shownName(name) + "' of " + shownName(parts[0]) +
           " is left out of the transfers' cookies and the cookie file: " + why;
}

std::optional<EngineCookie> engineCookieOfLine(std::string_view line) {
    const auto fields = splitLine(line);
    // TABs may stand in the value only (a cookie libcurl took from a server).
    if (!fields || holdsByte(fields->domain, isControlByte) || holdsByte(fields->path, isControlByte) ||
        holdsByte(fields->name, isControlByte) ||
        holdsByte(fields->value, [](char c) { return c != '\t' && isControlByte(c); })) {
        return std::nullopt;
    }
    EngineCookie result;
    QNetworkCookie& cookie = result.cookie;
    cookie.setName(QByteArray(fields->name.data(), static_cast<qsizetype>(fields->name.size())));
    cookie.setValue(QByteArray(fields->value.data(), static_cast<qsizetype>(fields->value.size())));
    cookie.setPath(QString::fromUtf8(fields->path.data(), static_cast<qsizetype>(fields->path.size())));
    cookie.setSecure(fields->secure);
    cookie.setHttpOnly(fields->httpOnly);
    // With expiry 0 no date is set, and the engine keeps the cookie as a session cookie.
    if (fields->expiry != 0) {
        cookie.setExpirationDate(QDateTime::fromSecsSinceEpoch(fields->expiry));
    }
    std::string_view host = fields->domain;
    // A domain cookie ends up with exactly one leading dot, whether the line had TRUE, a dot, or
    // both. A host-only cookie gets no domain and is tied to its host through the origin.
    if (fields->tailMatch || host.starts_with('.')) {
        if (host.starts_with('.')) {
            host.remove_prefix(1);
        }
        cookie.setDomain(QLatin1Char('.') + QString::fromUtf8(host.data(), static_cast<qsizetype>(host.size())));
    }
    result.origin = QUrl(QString::fromLatin1(fields->secure ? "https://" : "http://") +
                         QString::fromUtf8(host.data(), static_cast<qsizetype>(host.size())) + QLatin1Char('/'));
    return result;
}

bool lineAppliesToHost(std::string_view line, std::string_view host) {
    if (host.empty()) {
        return true;
    }
    const auto fields = splitLine(line);
    if (!fields) {
        return false;
    }
    const std::string target = lowerAscii(host.substr(0, host.find(':')));
    std::string domain = lowerAscii(fields->domain);
    if (!fields->tailMatch && !domain.starts_with('.')) {
        return domain == target;
    }
    if (domain.starts_with('.')) {
        domain.erase(0, 1);
    }
    // The dot in the suffix keeps "ba.com" from matching the domain "a.com", while the domain
    // itself still matches.
    return target == domain || target.ends_with("." + domain);
}

CookieBridge::CookieBridge(QWebEngineCookieStore* store, std::string cookieFilePath, QObject* parent)
    : QObject(parent), store_(store), cookieFilePath_(std::move(cookieFilePath)) {
    // Every change restarts the timer, so a burst of changes is saved once, 300 ms after the last.
    saveTimer_.setSingleShot(true);
    saveTimer_.setInterval(300);
    connect(&saveTimer_, &QTimer::timeout, this, &CookieBridge::save);
    connect(store_, &QWebEngineCookieStore::cookieAdded, this, &CookieBridge::engineAdded);
    connect(store_, &QWebEngineCookieStore::cookieRemoved, this, &CookieBridge::engineRemoved);
    // Runs after the signals are connected; the engine's cookieAdded echoes are recognised because
    // each line is recorded before it is set.
    pushToEngine();
}

CookieBridge::~CookieBridge() {
    save();
}

void CookieBridge::pushToEngine(std::string_view host) {
    for (const std::string& line : cookieStoreLines()) {
        if (!lineAppliesToHost(line, host)) {
            continue;
        }
        const auto cookie = engineCookieOfLine(line);
        if (!cookie) {
            continue;
        }
        // This cannot be empty here, because engineCookieOfLine has already split the same line
        // successfully.
        const auto fields = splitLine(line);
        const std::string key = keyOf(fields->domain, fields->path, fields->name);
        auto held = engineCookies_.find(key);
        if (held != engineCookies_.end() && held->second == line) {
            continue;
        }
        // Noted before it is set: the engine's cookieAdded for it is then recognised as the echo.
        engineCookies_[key] = line;
        store_->setCookie(cookie->cookie, cookie->origin);
    }
}

bool CookieBridge::save() {
    // A pending timed save is cancelled, so it does not write again. The result is false when
    // there is no path or the write fails.
    saveTimer_.stop();
    return !cookieFilePath_.empty() && saveCookieFile(cookieFilePath_);
}

void CookieBridge::engineAdded(const QNetworkCookie& cookie) {
    const std::string line = netscapeLine(cookie);
    // operator[] creates an empty entry for an unknown cookie, so a new cookie's held line is ""
    // and differs from any real line.
    std::string& held = engineCookies_[keyOf(cookie)];
    if (held == line) {
        return; // what the bridge itself set, or no change
    }
    const std::string refusal = cookieRefusal(cookie);
    if (refusal.empty()) {
        held = line;
        addToCookieStore({line});
    } else {
        qWarning().noquote() << QString::fromStdString(refusal);
        // Only a previously held clean line can be in libcurl's store; that is what the removal
        // below must clear.
        const bool libcurlHeldIt = !held.empty() && cookieLineFault(held) == CookieLineFault::None;
        held = line; // known, so that its removal is recognised
        if (!libcurlHeldIt) {
            return;
        }
        // The engine's cookie has a new value that cannot cross: the old one must not be sent on.
        QNetworkCookie gone = cookie;
        gone.setValue({});
        addToCookieStore({netscapeLine(gone, true)});
    }
    saveTimer_.start();
    emit engineCookieChanged();
}

void CookieBridge::engineRemoved(const QNetworkCookie& cookie) {
    const auto held = engineCookies_.find(keyOf(cookie));
    // The full line is compared, so a removal carrying the value from before a replacement does
    // not match the newer held line and is ignored.
    if (held == engineCookies_.end() || held->second != netscapeLine(cookie)) {
        // Not known, or the old value of a cookie the bridge has just replaced: nothing to remove.
        return;
    }
    // A refused cookie's line fails cookieLineFault, so it never reached libcurl and no removal
    // line is written for it.
    const bool libcurlHeldIt = cookieLineFault(held->second) == CookieLineFault::None;
    engineCookies_.erase(held);
    if (!libcurlHeldIt) {
        return; // a refused cookie never went across
    }
    addToCookieStore({netscapeLine(cookie, true)});
    saveTimer_.start();
    emit engineCookieChanged();
}
