/*
 * Text helpers over GBK byte strings, with 1-based positions and -1 for not found: a case-blind
 * search that steps over two-byte characters, slicing between markers, splitting an address into
 * host, port and path, and cookie handling. scanResponseHeaders pulls the Location value and each
 * Set-Cookie name=value from response header lines. mergeCookies folds those fresh pairs into the
 * kept cookies, with fresh values winning, after cookieHeaderText drops entries holding a control
 * byte or a cut-off two-byte character.
 */
#include "web/url_cookie.h"

#include <algorithm>

namespace {

// "#引号" in code page 936.
const GbkText QuotePlaceholder = "#\xD2\xFD\xBA\xC5";

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The caller must keep at + s.size() within t; findTextNoCase checks this before each call. Only
// ASCII letters fold, so the bytes of two-byte characters compare exactly.
bool equalNoCaseAt(const GbkText& t, std::size_t at, const GbkText& s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (lowerAscii(t[at + i]) != lowerAscii(s[i])) {
            return false;
        }
    }
    return true;
}

int findWithCase(const GbkText& t, const GbkText& s, int p, bool caseSensitive) {
    return caseSensitive ? findText(t, s, p) : findTextNoCase(t, s, p);
}

} // namespace

int findTextNoCase(const GbkText& t, const GbkText& s, int p) {
    if (s.empty()) {
        return findText(t, s, p); // the empty needle has no letters: the exact rule applies
    }
    // A p below 1 starts at the first byte. Example: searching "ab" in "xAB" from p = 1 returns 2.
    std::size_t at = static_cast<std::size_t>(p < 1 ? 0 : p - 1);
    while (at < t.size() && t.size() - at >= s.size()) {
        if (equalNoCaseAt(t, at, s)) {
            return static_cast<int>(at) + 1;
        }
        // A two-byte character is stepped over whole, so a match never starts on its second byte.
        if (static_cast<unsigned char>(t[at]) >= 0x80) {
            // A lead byte in the last place has no second byte, and nothing after it can match.
            if (at + 1 == t.size()) {
                return -1;
            }
            at += 2;
        } else {
            at += 1;
        }
    }
    return -1;
}

// Returns the text after the first startMarker found at or after start, up to the next endMarker;
// empty when either is missing. Example: t "a[bc]d", markers "[" and "]", start 1: startAt 2, pos
// 3, endAt 5, result textMid(t, 3, 2) = "bc".
GbkText textBetween(const GbkText& t, const GbkText& startMarker, const GbkText& endMarker, int start,
                    bool caseSensitive) {
    // A marker may spell a double quote as the placeholder, which is turned back into a quote
    // before the search.
    const GbkText startText = replaceAll(startMarker, QuotePlaceholder, "\"");
    const GbkText endText = replaceAll(endMarker, QuotePlaceholder, "\"");
    int pos = start < 1 ? 1 : start;
    const int startAt = findWithCase(t, startText, pos, caseSensitive);
    if (startAt > 0) {
        pos = startAt + textLength(startText);
    } else {
        pos = 1;
    }
    const int endAt = findWithCase(t, endText, pos, caseSensitive);
    if (startAt < 1 || endAt < 1 || endAt < pos) {
        return {};
    }
    return textMid(t, pos, endAt - pos);
}

// Example: "Location: /a" gives "/a"; a line with no colon gives empty.
GbkText headerValue(const GbkText& line) {
    const int colon = findText(line, ":");
    if (colon < 1) {
        return {};
    }
    return trimSpaces(textMid(line, colon + 1, textLength(line)));
}

// The result is lowercased, and an address without a scheme is taken as http. The added trailing
// slash ensures textBetween finds an end marker, so "Example.com" gives "example.com".
GbkText urlHost(const GbkText& address, bool keepPort) {
    GbkText a = toLowerAscii(address);
    if (textRight(a, 1) != "/") {
        a += "/";
    }
    GbkText host;
    if (textLeft(a, 8) == "https://") {
        host = textBetween(a, "https://", "/");
    } else {
        if (findText(a, "http://") < 1) {
            a = "http://" + a;
        }
        host = textBetween(a, "http://", "/");
    }
    // Cuts at the first colon: "h:8080" gives "h".
    if (!keepPort) {
        const int colon = findText(host, ":");
        if (colon > 0) {
            host = textLeft(host, colon - 1);
        }
    }
    return host;
}

int urlPort(const GbkText& address) {
    const GbkText host = urlHost(address, true);
    const int colon = findLastText(host, ":");
    if (colon > 0) {
        return textToInt(textMid(host, colon + 1, textLength(host)));
    }
    return toLowerAscii(textLeft(address, 5)) == "https" ? 443 : 80;
}

GbkText urlPath(const GbkText& address) {
    const GbkText host = urlHost(address);
    // The host is looked for after the scheme, so that a host such as "t" or "http" is not found
    // inside "http://" itself.
    const int scheme = findText(address, "://");
    const int hostAt = findTextNoCase(address, host, scheme > 0 ? scheme + 3 : 1);
    const int slash = findTextNoCase(address, "/", hostAt);
    if (slash < 1) {
        return "/";
    }
    return textMid(address, slash, textLength(address));
}

namespace {

// Whether the text ends in the first byte of a two-byte character (walking from its start).
bool endsInLeadByte(const GbkText& t) {
    // Each byte of 0x80 or above is stepped over as a pair, so overshooting the size means a lone
    // lead byte ends the text: "a\xB0" walks 1, then 3, which is past 2.
    std::size_t i = 0;
    while (i < t.size()) {
        i += static_cast<unsigned char>(t[i]) >= 0x80 ? 2 : 1;
    }
    return i > t.size();
}

} // namespace

GbkText cookieHeaderText(const GbkText& cookies) {
    const BytesList entries = splitBytes(cookies, ";");
    bool broken = false;
    for (const Bytes& entry : entries) {
        broken = broken || holdsControlByte(entry) || endsInLeadByte(entry);
    }
    // When no entry is broken, the input comes back unchanged, separators and all.
    if (!broken) {
        return cookies;
    }
    GbkText kept;
    for (const Bytes& entry : entries) {
        if (!holdsControlByte(entry) && !endsInLeadByte(entry)) {
            // ";" only joins kept entries, so no empty entry is left where a broken one was
            // dropped.
            kept += kept.empty() ? entry : ";" + entry;
        }
    }
    return kept;
}

// Both arguments are rewritten in place with spaces removed and broken entries dropped. Fresh
// entries come first, then each kept entry whose name is not among them; entries ending in
// "=deleted" are left out. Example: kept "a=1;b=2", fresh "b=3" gives "b=3; a=1".
GbkText mergeCookies(GbkText& kept, GbkText& fresh) {
    kept = cookieHeaderText(removeSpaces(kept));
    fresh = cookieHeaderText(removeSpaces(fresh));
    const TextList old = splitText(kept, ";");
    TextList merged;
    for (const GbkText& entry : splitText(fresh, ";")) {
        // A response that sets one name twice means its later value, as a browser takes it; two
        // entries of one name would send the earlier value again after the next merge.
        const GbkText name = cookieName(entry);
        const auto same =
            std::find_if(merged.begin(), merged.end(), [&name](const GbkText& e) { return cookieName(e) == name; });
        if (same != merged.end()) {
            *same = entry;
        } else {
            merged.push_back(entry);
        }
    }
    for (const GbkText& entry : old) {
        if (!hasCookieName(merged, cookieName(entry))) {
            merged.push_back(entry);
        }
    }
    GbkText joined;
    for (const GbkText& entry : merged) {
        if (textRight(entry, 8) != "=deleted") {
            joined += entry;
            joined += "; ";
        }
    }
    joined = textLeft(joined, textLength(joined) - 2);
    // Removes only exact duplicates; entries with the same name are already unique here.
    kept = dedupeItems(joined, "; ");
    return kept;
}

// Example: " id =7" gives "id"; an entry without "=" is its own name.
GbkText cookieName(const GbkText& entry) {
    const int equals = findText(entry, "=");
    return trimSpaces(equals > 0 ? textLeft(entry, equals - 1) : entry);
}

bool hasCookieName(const TextList& entries, const GbkText& name) {
    for (const GbkText& entry : entries) {
        if (cookieName(entry) == name) {
            return true;
        }
    }
    return false;
}

// Keeps each item's first occurrence, in order: "a,b,a" with "," gives "a,b".
GbkText dedupeItems(const GbkText& t, const GbkText& separator) {
    TextList seen;
    GbkText result;
    for (const GbkText& item : splitText(t, separator)) {
        if (itemIndex(seen, item) == -1) {
            seen.push_back(item);
            result += item;
            result += separator;
        }
    }
    return textLeft(result, textLength(result) - textLength(separator));
}

int itemIndex(const TextList& list, const GbkText& item) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == item) {
            return static_cast<int>(i) + 1;
        }
    }
    return -1;
}

// A TAB is allowed; every other byte below 0x20, and DEL, counts.
bool holdsControlByte(const GbkText& t) {
    for (const char c : t) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
            return true;
        }
    }
    return false;
}

TextList headerTextLines(const GbkText& text) {
    return splitBytes(text, "\r\n");
}

// Both header names are matched as substrings anywhere in the line, case-sensitively, and a later
// Location line replaces an earlier one. Each Set-Cookie line adds its name=value up to the first
// ";": "Set-Cookie: id=7; Path=/" adds "id=7".
ResponseHeaderScan scanResponseHeaders(const TextList& lines) {
    ResponseHeaderScan scan;
    GbkText fresh;
    for (const GbkText& line : lines) {
        if (findText(line, "Location:") > 0) {
            scan.hasLocation = true;
            scan.location = headerValue(line);
        }
        if (findText(line, "Set-Cookie") > 0) {
            fresh += trimSpaces(textBetween(line, "Set-Cookie:", ";"));
            fresh += "; ";
        }
    }
    scan.newCookies = textLeft(fresh, textLength(fresh) - 2);
    return scan;
}
