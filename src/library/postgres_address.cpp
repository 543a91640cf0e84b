// A PostgreSQL address read once, by libpq's own parser, for connecting and for showing alike: what
// is shown is rebuilt from the parts libpq will use, so no part that libpq takes for the password
// can be shown as a host or a database. A password holding a character that ends the address's
// user part ("/", "@") is read by libpq as something else than the user meant; such an address is
// refused before anything is sent, and what is shown of it leaves the user part out.

#include "library/library_common.h"

#include <libpq-fe.h>

#include <algorithm>
#include <memory>

namespace {

using OptionsPtr = std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)>;

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The text with its %XX escapes decoded; a malformed escape is kept as written.
std::string percentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A part of the shown address with the characters that would change its reading escaped.
std::string percentEncoded(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x21 || byte == 0x7F || c == '%' || c == '@' || c == '/' || c == '?' || c == '&' || c == '=' ||
            c == ':' || c == '#') {
            constexpr char Hex[] = "0123456789ABCDEF";
            out += '%';
            out += Hex[byte >> 4];
            out += Hex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

std::string schemeOf(const std::string& address) {
    const std::size_t end = address.find("://");
    return end == std::string::npos ? std::string() : address.substr(0, end + 3);
}

// Every text of the address that is or may be a password: libpq's user part after its first ":",
// the user part as a person means it (up to the address's last "@"), and each "password=" value,
// as written and decoded.
std::vector<std::string> secretsOf(const std::string& address) {
    std::vector<std::string> secrets;
    const auto keep = [&secrets](const std::string& secret) {
        for (const std::string& form : {secret, percentDecoded(secret)}) {
            if (!form.empty() && std::find(secrets.begin(), secrets.end(), form) == secrets.end()) {
                secrets.push_back(form);
            }
        }
    };
    const std::string scheme = schemeOf(address);
    if (!scheme.empty()) {
        const std::string rest = address.substr(scheme.size());
        for (const std::size_t userEnd : {rest.find_first_of("@/"), rest.rfind('@')}) {
            if (userEnd == std::string::npos || rest[userEnd] != '@') {
                continue;
            }
            const std::size_t colon = rest.find(':');
            if (colon < userEnd) {
                keep(rest.substr(colon + 1, userEnd - colon - 1));
            }
        }
    }
    for (std::size_t p = address.find("password="); p != std::string::npos; p = address.find("password=", p + 1)) {
        const std::size_t from = p + 9;
        const std::size_t end = std::min(address.find('&', from), address.size());
        keep(address.substr(from, end - from));
    }
    // The longest first, so that a shorter secret inside a longer one leaves no piece of it.
    std::sort(secrets.begin(), secrets.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return secrets;
}

std::string scrubbed(std::string text, const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets) {
        for (std::size_t p = text.find(secret); p != std::string::npos; p = text.find(secret, p + 3)) {
            text.replace(p, secret.size(), "***");
        }
    }
    return text;
}

std::string optionValue(const PQconninfoOption* options, std::string_view keyword) {
    for (const PQconninfoOption* o = options; o && o->keyword; ++o) {
        if (keyword == o->keyword) {
            return o->val ? o->val : "";
        }
    }
    return {};
}

std::vector<std::string> commaList(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(',', start);
        items.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            return items;
        }
        start = end + 1;
    }
}

// Whether libpq's reading shows that the user part ended earlier than the person meant: a host or a
// database holding "@", or a port that is no number.
bool misread(const PQconninfoOption* options) {
    for (const char* keyword : {"host", "hostaddr", "dbname"}) {
        if (optionValue(options, keyword).find('@') != std::string::npos) {
            return true;
        }
    }
    const std::string port = optionValue(options, "port");
    return port.find_first_not_of("0123456789,") != std::string::npos;
}

// The address as libpq reads it, without a password: scheme, user, hosts with their ports, database
// and the other parameters given.
std::string shownAddress(const std::string& scheme, const PQconninfoOption* options) {
    std::string shown = scheme;
    if (const std::string user = optionValue(options, "user"); !user.empty()) {
        shown += percentEncoded(user) + "@";
    }
    const std::vector<std::string> hosts = commaList(optionValue(options, "host"));
    const std::vector<std::string> ports = commaList(optionValue(options, "port"));
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        shown += (i > 0 ? "," : "") + percentEncoded(hosts[i]);
        const std::string& port = ports.size() == hosts.size() ? ports[i] : (i == 0 ? ports.front() : "");
        if (!port.empty()) {
            shown += ":" + port;
        }
    }
    shown += "/" + percentEncoded(optionValue(options, "dbname"));
    std::string parameters;
    for (const PQconninfoOption* o = options; o && o->keyword; ++o) {
        const std::string keyword = o->keyword;
        if (!o->val || keyword == "user" || keyword == "password" || keyword == "host" || keyword == "port" ||
            keyword == "dbname" || std::string_view(o->dispchar) == "*") {
            continue;
        }
        parameters += (parameters.empty() ? "?" : "&") + keyword + "=" + percentEncoded(o->val);
    }
    return shown + parameters;
}

} // namespace

PostgresAddress readPostgresAddress(const std::string& address) {
    PostgresAddress read;
    read.secrets = secretsOf(address);
    const std::string scheme = schemeOf(address);
    // What can be shown of an address that is not used: the part after the user part.
    const std::size_t at = address.rfind('@');
    const std::string unusedShown =
        scrubbed(at == std::string::npos || at < scheme.size() ? address : scheme + "***@" + address.substr(at + 1),
                 read.secrets);
    char* parseError = nullptr;
    const OptionsPtr options(PQconninfoParse(address.c_str(), &parseError), &PQconninfoFree);
    if (!options) {
        // libpq's words quote the part it could not read, which may be a piece of the password.
        const std::string words = parseError ? parseError : "";
        PQfreemem(parseError);
        read.display = unusedShown;
        read.problem = read.secrets.empty() ? scrubbed(words, read.secrets) : std::string("the address cannot be read");
        while (!read.problem.empty() && (read.problem.back() == '\n' || read.problem.back() == ' ')) {
            read.problem.pop_back();
        }
        if (!read.secrets.empty()) {
            read.problem += " (write a password's %, @, / and ? as %25, %40, %2F and %3F)";
        }
        return read;
    }
    if (misread(options.get())) {
        read.display = unusedShown;
        read.problem = "the address's user part ends before its password does (write a password's @, / and ? as "
                       "%40, %2F and %3F)";
        return read;
    }
    read.display = scrubbed(shownAddress(scheme, options.get()), read.secrets);
    return read;
}

std::string displayLocation(const std::string& location) {
    return isPostgresLocation(location) ? readPostgresAddress(location).display : location;
}

std::string withoutPassword(std::string text, const std::string& address) {
    return scrubbed(std::move(text), secretsOf(address));
}
