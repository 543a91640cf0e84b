/*
 * Finds the passages of an article to leave out of comparison (quotations, a trailing references
 * section, listed phrases) and blanks them. findSetAside runs each enabled finder into one list of
 * byte spans, sorts it by start and merges overlaps, so blankSetAside can walk article and spans
 * together in one pass. Spans are byte offsets into the code page 936 article. phraseListFromBytes
 * turns a phrase file into the list the phrase finder takes.
 */
#include "text/set_aside.h"

#include "text/codepage.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

namespace {

struct MarkPair {
    std::string_view open;
    std::string_view close;
};
// “ ” 「 」 『 』 in code page 936.
constexpr std::array QuotationMarks{
    MarkPair{"\xA1\xB0", "\xA1\xB1"},
    MarkPair{"\xA1\xB8", "\xA1\xB9"},
    MarkPair{"\xA1\xBA", "\xA1\xBB"},
};

// Two bytes for a lead byte of 0x80 or more that has a byte after it; a lone high byte at the end
// counts as one.
std::size_t charLength(const GbkText& text, std::size_t at) {
    return static_cast<unsigned char>(text[at]) >= 0x80 && at + 1 < text.size() ? 2 : 1;
}

// Only the opening mark's own pair is tracked, and only its own opening mark deepens nesting, so
// “a「b」c” closes at ”. A quotation still open at a line break is dropped, not recorded.
void findQuotations(const GbkText& article, std::vector<SetAsidePassage>& passages) {
    const MarkPair* open = nullptr;
    std::size_t start = 0;
    int depth = 0;
    for (std::size_t at = 0; at < article.size(); at += charLength(article, at)) {
        const std::string_view here = std::string_view(article).substr(at, charLength(article, at));
        if (here == "\n" || here == "\r") {
            open = nullptr; // a quotation ends within its paragraph, or was never closed
            continue;
        }
        if (!open) {
            for (const MarkPair& pair : QuotationMarks) {
                if (here == pair.open) {
                    open = &pair;
                    start = at;
                    depth = 1;
                }
            }
        } else if (here == open->open) {
            ++depth;
        } else if (here == open->close && --depth == 0) {
            // The length includes the closing mark, e.g. a quotation opening at 10 and closing at
            // 20 gives {10, 12}.
            passages.push_back({start, at + here.size() - start, SetAsideReason::Quotation});
            open = nullptr;
        }
    }
}

std::string lowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Whether a line is a reference list's heading alone: 参考文献 or References (Bibliography,
// 参考资料, 主要参考文献), perhaps numbered ("五、", "6.", "[7]") or with a colon, in 【】 or bold
// marks of plain text.
bool isReferencesHeading(const GbkText& line) {
    // Compared in UTF-8 so the Chinese headings and ignored pieces can be matched one character at
    // a time; the UTF-8 lead byte gives each character's length.
    const std::string utf8 = gbkToUtf8(line);
    std::string core;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::string piece = utf8.substr(at, length);
        at += length;
        static constexpr std::string_view ignored[] = {
            " ",  "\t", "\r", ":",  ".",  "*",  "#",  "[",  "]",  "(",  ")",  "、", "：", "【", "】", "（", "）",
            "　", "一", "二", "三", "四", "五", "六", "七", "八", "九", "十", "第", "章", "部分"};
        const bool digit = piece.size() == 1 && std::isdigit(static_cast<unsigned char>(piece[0]));
        // ASCII digits and the listed marks and numerals are dropped anywhere in the line, so
        // "五、参考文献：" and "[7] References" both reduce to a heading.
        if (!digit && std::find(std::begin(ignored), std::end(ignored), piece) == std::end(ignored)) {
            core += piece;
        }
    }
    core = lowerAscii(core);
    for (const char* heading : {"参考文献", "主要参考文献", "参考资料", "references", "bibliography"}) {
        if (core == heading) {
            return true;
        }
    }
    return false;
}

// The last heading line found wins, and the passage runs from its start to the article's end.
void findReferences(const GbkText& article, std::vector<SetAsidePassage>& passages) {
    std::size_t lineStart = 0;
    std::optional<std::size_t> heading;
    while (lineStart < article.size()) {
        std::size_t end = article.find('\n', lineStart);
        if (end == GbkText::npos) {
            end = article.size();
        }
        // A heading of a few characters: a line of text that merely mentions references is not one.
        if (end - lineStart <= 40 && isReferencesHeading(article.substr(lineStart, end - lineStart))) {
            heading = lineStart;
        }
        lineStart = end + 1;
    }
    if (heading) {
        passages.push_back({*heading, article.size() - *heading, SetAsideReason::References});
    }
}

void findPhrases(const GbkText& article, const TextList& phrases, std::vector<SetAsidePassage>& passages) {
    for (const GbkText& phrase : phrases) {
        if (phrase.empty()) {
            continue;
        }
        std::size_t at = 0;
        while ((at = article.find(phrase, at)) != GbkText::npos) {
            // Only where the phrase starts on a character's first byte, not inside a two-byte one.
            std::size_t boundary = 0;
            while (boundary < at) {
                boundary += charLength(article, boundary);
            }
            if (boundary == at) {
                passages.push_back({at, phrase.size(), SetAsideReason::Phrase});
                // Searching past the whole phrase means overlapping occurrences are not reported.
                at += phrase.size();
            } else {
                // A hit inside a two-byte character resumes the search at the next character
                // start, e.g. a hit at 5 inside the character at 4..5 resumes at 6.
                at = boundary;
            }
        }
    }
}

} // namespace

std::string_view setAsideReasonName(SetAsideReason reason) {
    switch (reason) {
    case SetAsideReason::Quotation:
        return "quotation";
    case SetAsideReason::References:
        return "references";
    case SetAsideReason::Phrase:
        return "phrase";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

std::vector<SetAsidePassage> findSetAside(const GbkText& article, const SetAsideRules& rules,
                                          const std::vector<TextSpan>& blockQuotations) {
    std::vector<SetAsidePassage> found;
    if (rules.quotations) {
        findQuotations(article, found);
        for (const TextSpan& span : blockQuotations) {
            if (span.length > 0 && span.start < article.size()) {
                found.push_back({span.start, std::min(span.length, article.size() - span.start),
                                 SetAsideReason::Quotation});
            }
        }
    }
    if (rules.references) {
        findReferences(article, found);
    }
    if (rules.phrases) {
        findPhrases(article, rules.phraseList, found);
    }
    // Stable, so spans starting at the same byte keep the order the finders gave them.
    std::stable_sort(found.begin(), found.end(),
                     [](const SetAsidePassage& a, const SetAsidePassage& b) { return a.start < b.start; });
    std::vector<SetAsidePassage> merged;
    for (const SetAsidePassage& passage : found) {
        // Strictly less: spans that only touch stay separate. {0,5} then {3,4} merge to {0,7}.
        if (!merged.empty() && passage.start < merged.back().start + merged.back().length) {
            SetAsidePassage& last = merged.back();
            last.length = std::max(last.start + last.length, passage.start + passage.length) - last.start;
        } else {
            merged.push_back(passage);
        }
    }
    return merged;
}

// The passages must be sorted by start and not overlap, as findSetAside returns them; next only
// moves forward.
GbkText blankSetAside(const GbkText& article, const std::vector<SetAsidePassage>& passages) {
    GbkText blanked;
    blanked.reserve(article.size());
    std::size_t next = 0; // the first passage that may hold the current byte
    for (std::size_t at = 0; at < article.size();) {
        const std::size_t length = charLength(article, at);
        while (next < passages.size() && passages[next].start + passages[next].length <= at) {
            ++next;
        }
        const bool inside = next < passages.size() && passages[next].start <= at;
        // Line breaks are kept so the blanked text keeps its lines.
        if (!inside || article[at] == '\n' || article[at] == '\r') {
            blanked.append(article, at, length);
        } else {
            // One space per character, so a two-byte character becomes one byte and the result can
            // be shorter than the article.
            blanked += ' ';
        }
        at += length;
    }
    return blanked;
}

TextList phraseListFromBytes(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }
    // Text that is not valid UTF-8 is taken as code page 936 as it stands, up to its first zero
    // byte.
    const GbkText text = isValidUtf8(bytes) ? utf8ToGbk(bytes) : GbkText(bytes.substr(0, bytes.find('\0')));
    TextList phrases;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == GbkText::npos) {
            end = text.size();
        }
        GbkText line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t first = line.find_first_not_of(" \t\r");
        // Blank lines and lines whose first non-blank character is "#" give no phrase.
        if (first == GbkText::npos || line[first] == '#') {
            continue;
        }
        line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
        phrases.push_back(line);
    }
    return phrases;
}
