#pragma once
// Small text operations under the web request routine: cutting a text between two markers, the
// value of a header line, the parts of an address, and keeping a cookie text up to date from the
// cookies a response sets. All are pure functions over code page 936 texts (positions 1-based,
// byte counts), except mergeCookies, which also rewrites both of its arguments. None fails: a
// missing marker, separator, colon or slash gives the empty text, the default port or "/".

#include "text/gbk_text.h"

// findText with the ASCII letters compared without regard to case; every other byte (the bytes of
// two-byte characters included) compares exactly. Walks t by characters from max(p, 1).
int findTextNoCase(const GbkText& t, const GbkText& s, int p = 1);

// The text between the first startMarker at or after `start` and the first endMarker after it;
// empty when either is missing. "#引号" inside a marker stands for one double quote. Letter case is
// ignored unless caseSensitive.
GbkText textBetween(const GbkText& t, const GbkText& startMarker, const GbkText& endMarker, int start = 1,
                    bool caseSensitive = false);

// The trimmed text after the line's first colon; empty when it has none.
GbkText headerValue(const GbkText& line);

// Address: ["http://" | "https://"] host [":" port] [path and query]; no scheme means plain HTTP.
// The host in lower case; with keepPort, with its colon and port when the address writes one.
GbkText urlHost(const GbkText& address, bool keepPort = false);
// The written port (its leading digits, 0 when none), else 443 for "https" addresses, else 80.
int urlPort(const GbkText& address);
// From the first "/" after the host to the end, query included, letter case kept; "/" when none.
GbkText urlPath(const GbkText& address);

// Cookie texts are name=value entries joined by "; ". Merges the fresh cookies of a response into
// the kept ones: fresh entries first in their order (a name set twice takes the later value, in the
// earlier place), then kept entries whose names the fresh text does not set; entries ending in
// "=deleted" dropped, identical entries once, no spaces inside. Merging again with nothing fresh
// gives the same text.
// Entries that could not go into a Cookie header line whole (see cookieHeaderText) are dropped from
// both texts.
// Both arguments lose their spaces; `kept` is replaced by the merged text, which is also returned.
GbkText mergeCookies(GbkText& kept, GbkText& fresh);
// The cookie text without the entries that cannot go into a Cookie header line whole: those holding a
// control byte, and those ending in the first byte of a two-byte character (which would take the ";"
// after them as its second byte). Entries are split at ";" byte by byte. A text without such entries
// is returned as it is.
GbkText cookieHeaderText(const GbkText& cookies);
// The trimmed text before the entry's first "=" (the whole entry trimmed when it has none).
GbkText cookieName(const GbkText& entry);
// Whether the cookieName of some entry equals name byte for byte.
bool hasCookieName(const TextList& entries, const GbkText& name);
// The text with repeated identical items (split at separator) kept only where they first appear.
GbkText dedupeItems(const GbkText& t, const GbkText& separator);
// 1-based position of the first entry equal to item byte for byte; -1 when none.
int itemIndex(const TextList& list, const GbkText& item);

// ---- Header text ---------------------------------------------------------------------------------

// Whether the text holds a control byte (below 0x20 other than TAB, or DEL). No header line may
// carry one: a bare CR or LF would end the line early on the wire.
bool holdsControlByte(const GbkText& t);

// The lines of a header text, split at every CR LF pair of bytes. The split is by bytes, never by
// characters: a byte 0x80 or above just before CR does not take the CR as its second byte. An empty
// text gives [], a trailing CR LF no empty last line.
TextList headerTextLines(const GbkText& text);

// What the request routine reads from the lines of a response's raw header text: the value of the
// last line holding "Location:" (case-sensitive, anywhere in the line), and the cookie text of the
// "Set-Cookie" lines, each line's text between "Set-Cookie:" and the first ";" trimmed and followed
// by "; ", the final "; " dropped.
struct ResponseHeaderScan {
    bool hasLocation = false;
    GbkText location;
    GbkText newCookies;
};
ResponseHeaderScan scanResponseHeaders(const TextList& lines);
