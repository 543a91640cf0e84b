/*
 * Rewrites an HTML page into markup that holds only what a browser would show, in a form libxml2
 * reads the same way a browser's tokenizer would. One left-to-right scan does the work. It copies
 * text and drops comments, doctypes, processing instructions, template contents, and the data of
 * script and hidden elements. It re-emits every tag through readTag and appendTag, with a safe
 * name and only its id, class and href. Two counters, for open template elements and open svg/math
 * elements, decide whether anything is emitted and whether the raw-text rules apply. Text inside
 * title, textarea, xmp, plaintext and CDATA is escaped so that it cannot be read as tags.
 */
#include "engines/page_markup.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view prefix) {
    // Subtracting min(at, size) keeps the remaining length from wrapping when `at` is past the
    // end. Only the text is lowered, so callers must pass `prefix` in lower case.
    if (text.size() - std::min(at, text.size()) < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (lower(text[at + i]) != prefix[i]) {
            return false;
        }
    }
    return true;
}

// A tag as the browser's tokenizer reads it.
struct Tag {
    bool end = false;
    bool selfClosing = false;
    std::string name; // lower case
    std::vector<std::pair<std::string, std::string>> attributes;
};

// Reads the tag whose name begins at `at` (after "<" or "</") up to its ">". False when the page
// ends first: a browser drops such a tag.
bool readTag(std::string_view html, std::size_t& at, Tag& tag) {
    const std::size_t size = html.size();
    // The name runs up to white space, "/" or ">", so "<a<b>" gets the name "a<b"; appendTag later
    // makes that "a_b".
    while (at < size && !isSpace(html[at]) && html[at] != '/' && html[at] != '>') {
        tag.name += lower(html[at++]);
    }
    while (true) {
        while (at < size && isSpace(html[at])) {
            ++at;
        }
        // A page that ends inside a tag returns false here, before any closing ">" is found.
        if (at >= size) {
            return false;
        }
        if (html[at] == '>') {
            ++at;
            return true;
        }
        // A "/" that is not followed by ">" is skipped like white space, so "<a / href=x>" still
        // reads href.
        if (html[at] == '/') {
            ++at;
            if (at < size && html[at] == '>') {
                tag.selfClosing = true;
                ++at;
                return true;
            }
            continue;
        }
        // The first character is taken whatever it is, so "<a =x>" gives an attribute named "=x",
        // as the tokenizer does.
        std::string name(1, lower(html[at++])); // a "=" here begins a name
        while (at < size && !isSpace(html[at]) && html[at] != '/' && html[at] != '>' && html[at] != '=') {
            name += lower(html[at++]);
        }
        while (at < size && isSpace(html[at])) {
            ++at;
        }
        std::string value;
        if (at < size && html[at] == '=') {
            ++at;
            while (at < size && isSpace(html[at])) {
                ++at;
            }
            if (at < size && (html[at] == '"' || html[at] == '\'')) {
                const char quote = html[at++];
                const std::size_t close = html.find(quote, at);
                // An unclosed quote runs to the page's end, so the whole tag is dropped.
                if (close == std::string_view::npos) {
                    return false;
                }
                value.assign(html.substr(at, close - at));
                at = close + 1;
            } else {
                // An unquoted value ends at white space or ">" only, so a "/" inside it (as in
                // href=/a/b) stays in the value.
                while (at < size && !isSpace(html[at]) && html[at] != '>') {
                    value += html[at++];
                }
            }
        }
        // Only what the reader asks for is kept, and only the first of each (as a browser keeps it):
        // a tag with a million attributes costs no more than their reading.
        const bool wanted = name == "id" || name == "class" || name == "href";
        const bool seen = std::any_of(tag.attributes.begin(), tag.attributes.end(),
                                      [&](const auto& attribute) { return attribute.first == name; });
        if (wanted && !seen) {
            tag.attributes.emplace_back(std::move(name), std::move(value));
        }
    }
}

bool isNameCharacter(char c) {
    return isLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':';
}

// A name libxml2 reads as one name: a letter first, then letters, digits, "-", "_", ".", ":".
std::string safeName(std::string_view name) {
    // Each character outside the name set becomes "_", and a name that does not begin with a
    // letter gets an "x" in front. For example, "1a" becomes "x1a" and an empty name becomes "x".
    std::string out;
    for (const char c : name) {
        out += isNameCharacter(c) ? c : '_';
    }
    if (out.empty() || !isLetter(out.front())) {
        out.insert(out.begin(), 'x');
    }
    return out;
}

void appendEscaped(std::string& out, std::string_view text, bool escapeAmpersand) {
    for (const char c : text) {
        if (c == '<') {
            out += "&lt;";
        } else if (c == '&' && escapeAmpersand) {
            out += "&amp;";
        } else {
            out += c;
        }
    }
}

void appendTag(std::string& out, const Tag& tag) {
    out += tag.end ? "</" : "<";
    out += safeName(tag.name);
    if (tag.end) {
        out += '>';
        return;
    }
    for (const auto& [name, value] : tag.attributes) {
        out += ' ';
        out += name;
        out += "=\"";
        // Only the double quote and "<" are escaped in a value, so entities such as "&amp;" in an
        // href are passed on undecoded for the reader to decode.
        for (const char c : value) {
            if (c == '"') {
                out += "&quot;";
            } else if (c == '<') {
                out += "&lt;";
            } else {
                out += c;
            }
        }
        out += '"';
    }
    out += '>'; // a "/>" closes nothing on an HTML element
}

// Where "</name" followed by white space, "/" or ">" begins, from `at`; npos when nowhere.
std::size_t findEndTag(std::string_view html, std::size_t at, std::string_view name) {
    while (true) {
        at = html.find("</", at);
        if (at == std::string_view::npos) {
            return at;
        }
        // The name must be followed by white space, "/", ">" or the page's end, so "</stylesheet"
        // does not close a style element.
        const std::size_t after = at + 2 + name.size();
        if (startsWithNoCase(html, at + 2, name) &&
            (after >= html.size() || isSpace(html[after]) || html[after] == '/' || html[after] == '>')) {
            return at;
        }
        // Stepping past "</" only, and not past the name, lets a later "</" that overlaps still be
        // found.
        at += 2;
    }
}

// Whether "<script" followed by white space, "/" or ">" stands at `at` ("</script" with `slash`).
bool scriptTagAt(std::string_view html, std::size_t at, bool slash) {
    const std::string_view opener = slash ? "</script" : "<script";
    if (!startsWithNoCase(html, at, opener)) {
        return false;
    }
    const std::size_t after = at + opener.size();
    return after >= html.size() || isSpace(html[after]) || html[after] == '/' || html[after] == '>';
}

// The end of a script's data from `at`: where its "</script" stands (npos: the page ends first),
// through the escaped ("<!--") and double-escaped ("<!--<script>") states.
std::size_t scriptDataEnd(std::string_view html, std::size_t at) {
    enum { Data, Escaped, DoubleEscaped } state = Data;
    for (std::size_t i = at; i < html.size(); ++i) {
        // A "-->" returns to plain data from either escaped state; the += 2 together with the
        // loop's ++ moves past all three characters.
        if (state != Data && html.compare(i, 3, "-->") == 0) {
            state = Data;
            i += 2;
            continue;
        }
        if (html[i] != '<') {
            continue;
        }
        switch (state) {
        case Data:
            if (scriptTagAt(html, i, true)) {
                return i;
            }
            if (html.compare(i, 4, "<!--") == 0) {
                state = Escaped;
                // This moves i onto the first "-" of "<!--". In "<!-->" the next step then sees
                // "-->" and returns to plain data at once.
                i += 1; // its "--" may also end it: "<!-->"
            }
            break;
        case Escaped:
            if (scriptTagAt(html, i, true)) {
                return i;
            }
            if (scriptTagAt(html, i, false)) {
                state = DoubleEscaped;
                // The 7 characters of "<script" are passed (6 plus the loop's ++). Its "</script"
                // now only leaves the double-escaped state instead of ending the data.
                i += 6;
            }
            break;
        case DoubleEscaped:
            if (scriptTagAt(html, i, true)) {
                state = Escaped;
                i += 7;
            }
            break;
        }
    }
    return std::string_view::npos;
}

// Start tags that end SVG or MathML content: the elements after them are HTML again.
bool endsForeignContent(std::string_view name) {
    static constexpr std::array<std::string_view, 44> names = {
        "b",  "big",  "blockquote", "body", "br",   "center", "code",    "dd",   "div",    "dl",    "dt",
        "em", "embed", "h1",        "h2",   "h3",   "h4",     "h5",      "h6",   "head",   "hr",    "i",
        "img", "li",  "listing",    "menu", "meta", "nobr",   "ol",      "p",    "pre",    "ruby",  "s",
        "small", "span", "strong",  "strike", "sub", "sup",   "table",   "tt",   "u",      "ul",    "var"};
    // On any of these start tags, open svg/math elements are treated as closed. Counting all of
    // them gives 44 names.
    return std::find(names.begin(), names.end(), name) != names.end();
}

enum class Content { Markup, Script, Hidden, Text, EscapedText };

Content contentOf(std::string_view name) {
    if (name == "script") {
        return Content::Script;
    }
    if (name == "style" || name == "iframe" || name == "noembed" || name == "noframes" || name == "noscript") {
        return Content::Hidden;
    }
    if (name == "xmp") {
        return Content::EscapedText; // raw text: "&" is itself
    }
    if (name == "textarea" || name == "title") {
        return Content::Text; // entities are still entities
    }
    return Content::Markup;
}

} // namespace

std::string browserVisibleMarkup(std::string_view html) {
    std::string out;
    out.reserve(html.size());
    int templates = 0; // open <template> elements: nothing in them is shown
    int foreign = 0;   // open <svg> and <math> elements
    // While inside a template nothing is emitted, but the scan still reads each tag and raw-text
    // element, so that a "<" inside a script in a template cannot start a tag.
    auto emit = [&](auto&& append) {
        if (templates == 0) {
            append();
        }
    };
    std::size_t at = 0;
    const std::size_t size = html.size();
    while (at < size) {
        const std::size_t open = html.find('<', at);
        const std::size_t textEnd = open == std::string_view::npos ? size : open;
        emit([&] { out.append(html.substr(at, textEnd - at)); });
        if (open == std::string_view::npos) {
            break;
        }
        at = open + 1;
        if (at >= size) {
            emit([&] { out += "&lt;"; });
            break;
        }
        const char next = html[at];
        if (next == '!') {
            if (html.compare(at, 3, "!--") == 0) {
                const std::size_t body = at + 3;
                // "<!-->" and "<!--->" are empty comments that end at their first ">".
                if (html.compare(body, 1, ">") == 0 || html.compare(body, 2, "->") == 0) {
                    at = html.find('>', body) + 1;
                    continue;
                }
                // The comment ends at whichever of "-->" or "--!>" comes first, and an unclosed
                // comment drops the rest of the page.
                const std::size_t close = std::min(html.find("-->", body), html.find("--!>", body));
                at = close == std::string_view::npos ? size : html.find('>', close) + 1;
                continue;
            }
            // CDATA is only a section inside svg or math; in HTML it is a bogus comment and is
            // dropped just below.
            if (foreign > 0 && html.compare(at, 8, "![CDATA[") == 0) {
                const std::size_t close = html.find("]]>", at + 8);
                const std::size_t end = close == std::string_view::npos ? size : close;
                emit([&] { appendEscaped(out, html.substr(at + 8, end - at - 8), true); });
                at = close == std::string_view::npos ? size : close + 3;
                continue;
            }
            const std::size_t close = html.find('>', at); // a doctype, or a bogus comment
            at = close == std::string_view::npos ? size : close + 1;
            continue;
        }
        if (next == '?') {
            const std::size_t close = html.find('>', at);
            at = close == std::string_view::npos ? size : close + 1;
            continue;
        }
        if (next == '/') {
            if (at + 1 >= size) {
                emit([&] { out += "&lt;/"; });
                break;
            }
            // "</" followed by anything but a letter is not a tag: it is dropped up to the next
            // ">".
            if (!isLetter(html[at + 1])) { // "</>" is nothing, "</ …>" a bogus comment
                const std::size_t close = html.find('>', at);
                at = close == std::string_view::npos ? size : close + 1;
                continue;
            }
            ++at;
            Tag tag;
            tag.end = true;
            // A cut-off end tag drops the rest of the page, as a browser drops the unfinished tag.
            if (!readTag(html, at, tag)) {
                break;
            }
            if (tag.name == "template") {
                // The count stops at 0, so a stray "</template>" hides nothing that follows it.
                templates = std::max(0, templates - 1);
                continue;
            }
            if ((tag.name == "svg" || tag.name == "math") && foreign > 0) {
                --foreign;
            }
            emit([&] { appendTag(out, tag); });
            continue;
        }
        // "<" followed by a character that cannot start a tag is plain text, so it is emitted
        // escaped and the scan goes on from that character.
        if (!isLetter(next)) {
            emit([&] { out += "&lt;"; });
            continue;
        }
        Tag tag;
        if (!readTag(html, at, tag)) {
            break;
        }
        if (foreign > 0) {
            if (endsForeignContent(tag.name)) {
                foreign = 0;
            } else {
                // Inside svg or math, nested svg/math deepen the count, and no element gets
                // raw-text treatment: a style or script there is copied as markup.
                if ((tag.name == "svg" || tag.name == "math") && !tag.selfClosing) {
                    ++foreign;
                }
                emit([&] { appendTag(out, tag); });
                continue; // in SVG and MathML every element's content is markup
            }
        }
        if (tag.name == "template") {
            ++templates;
            continue;
        }
        // A self-closing "<svg/>" opens no foreign content, because it has no children.
        if ((tag.name == "svg" || tag.name == "math") && !tag.selfClosing) {
            ++foreign;
        }
        emit([&] { appendTag(out, tag); });
        // Everything after "<plaintext>" is text to the page's end, and no tag can close it.
        if (tag.name == "plaintext") {
            emit([&] { appendEscaped(out, html.substr(at), true); });
            break;
        }
        const Content content = contentOf(tag.name);
        if (content == Content::Markup) {
            continue;
        }
        // Script data ends by the script rules. The other raw-text elements end at the first
        // matching end tag, whatever stands inside.
        const std::size_t end = content == Content::Script ? scriptDataEnd(html, at) : findEndTag(html, at, tag.name);
        const std::string_view inside = html.substr(at, (end == std::string_view::npos ? size : end) - at);
        if (content == Content::Text || content == Content::EscapedText) {
            // Script and hidden content (style, iframe, noscript and the like) emit nothing, so
            // only the empty element remains.
            emit([&] { appendEscaped(out, inside, content == Content::EscapedText); });
        }
        // The end tag is written even when the page ends without one, so that the element is
        // closed.
        emit([&] { out += "</" + tag.name + ">"; });
        if (end == std::string_view::npos) {
            break;
        }
        // This passes "</" and then reads the rest of the end tag up to its ">", discarding it
        // because the end tag is already emitted.
        at = end + 2;
        Tag endTag;
        if (!readTag(html, at, endTag)) {
            break;
        }
    }
    return out;
}
