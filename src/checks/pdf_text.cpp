// A PDF's text layer through poppler's C++ interface, page by page in reading order (the order
// poppler's text output gives without its physical layout), the lines of each paragraph joined.

#include "checks/document_text.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>

namespace {

// The code point that ends (or starts) a UTF-8 text; 0 for none.
char32_t lastCodePoint(std::string_view text) {
    std::size_t start = text.size();
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) {
        --start;
    }
    if (start == 0) {
        return 0;
    }
    --start;
    const auto lead = static_cast<unsigned char>(text[start]);
    const std::size_t length = text.size() - start;
    char32_t code = lead < 0x80 ? lead : lead < 0xE0 ? lead & 0x1F : lead < 0xF0 ? lead & 0x0F : lead & 0x07;
    for (std::size_t i = 1; i < length; ++i) {
        code = (code << 6) | (static_cast<unsigned char>(text[start + i]) & 0x3F);
    }
    return code;
}

char32_t firstCodePoint(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    std::size_t length = 1;
    while (length < text.size() && length < 4 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
        ++length;
    }
    return lastCodePoint(text.substr(0, length));
}

// Chinese, Japanese and Korean characters and their punctuation: lines of them join without a space.
bool isWide(char32_t c) {
    return c >= 0x2E80;
}

bool isAsciiLetter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A line's length in characters (code points), for comparing a line with the page's full lines.
std::size_t lineWidth(std::string_view line) {
    std::size_t width = 0;
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) {
            width += byte >= 0x80 ? 2 : 1; // a wide character takes the room of two narrow ones
        }
    }
    return width;
}

std::string_view trimmed(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t\r\f");
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = line.find_last_not_of(" \t\r\f");
    return line.substr(first, last - first + 1);
}

// A page number as pages print it: "12", "- 12 -", "第 12 页", "12 / 30".
bool isPageNumber(std::string_view line) {
    std::string_view rest = line;
    bool digit = false;
    while (!rest.empty()) {
        const char c = rest.front();
        if (c >= '0' && c <= '9') {
            digit = true;
            rest.remove_prefix(1);
        } else if (c == ' ' || c == '-' || c == '/' || c == '.') {
            rest.remove_prefix(1);
        } else if (rest.starts_with("第")) {
            rest.remove_prefix(3);
        } else if (rest.starts_with("页")) {
            rest.remove_prefix(3);
        } else {
            return false;
        }
    }
    return digit;
}

bool endsSentence(std::string_view line) {
    for (const char* end : {"。", "！", "？", "：", "”", "」", "』", "…", ".", "!", "?", ":"}) {
        if (line.ends_with(end)) {
            return true;
        }
    }
    return false;
}

// poppler reports its complaints about a damaged file on the standard error stream unless told
// otherwise; a reading says what matters in its problem instead.
void quietPoppler() {
    static std::once_flag once;
    std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

} // namespace

void appendWrappedLine(std::string& paragraph, std::string_view line) {
    line = trimmed(line);
    if (line.empty()) {
        return;
    }
    if (paragraph.empty()) {
        paragraph = line;
        return;
    }
    const char32_t before = lastCodePoint(paragraph);
    const char32_t after = firstCodePoint(line);
    if (!isWide(before) && !isWide(after) && before != ' ' && before != '\n') {
        paragraph += ' ';
    }
    paragraph += line;
}

std::vector<std::string> joinPdfLines(std::string_view pageText) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= pageText.size()) {
        std::size_t end = pageText.find('\n', start);
        if (end == std::string_view::npos) {
            end = pageText.size();
        }
        const std::string_view line = trimmed(pageText.substr(start, end - start));
        if (!isPageNumber(line)) {
            lines.push_back(line);
        }
        start = end + 1;
    }
    // The width of a full line: the widest lines of the page, past a stray long one.
    std::vector<std::size_t> widths;
    for (const std::string_view line : lines) {
        if (!line.empty()) {
            widths.push_back(lineWidth(line));
        }
    }
    std::sort(widths.begin(), widths.end());
    const std::size_t full = widths.empty() ? 0 : widths[std::min(widths.size() - 1, widths.size() * 9 / 10)];

    std::vector<std::string> paragraphs;
    std::string paragraph;
    const auto endParagraph = [&] {
        if (!paragraph.empty()) {
            paragraphs.push_back(std::move(paragraph));
            paragraph.clear();
        }
    };
    for (const std::string_view line : lines) {
        if (line.empty()) {
            endParagraph();
            continue;
        }
        // A word broken at the line's end ("docu-" / "ment") is made whole again.
        if (paragraph.size() >= 2 && paragraph.back() == '-' &&
            isAsciiLetter(static_cast<unsigned char>(paragraph[paragraph.size() - 2])) &&
            line.front() >= 'a' && line.front() <= 'z') {
            paragraph.pop_back();
            paragraph += line;
        } else {
            appendWrappedLine(paragraph, line);
        }
        // Every line of a paragraph but its last runs to the margin: a clearly shorter one ends it
        // (a title, a paragraph's last line).
        if (lineWidth(line) * 10 < full * 8) {
            endParagraph();
        }
    }
    endParagraph();
    return paragraphs;
}

BlockReading pdfBlocks(std::string_view bytes) {
    quietPoppler();
    BlockReading reading;
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        reading.problem = ArticleProblem::Damaged;
        reading.cause = "it is too large";
        return reading;
    }
    const std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
    if (!document) {
        reading.problem = ArticleProblem::Damaged;
        reading.cause = "it cannot be opened as a PDF";
        return reading;
    }
    if (document->is_locked()) {
        reading.problem = ArticleProblem::Encrypted;
        reading.cause = "the PDF is protected by a password";
        return reading;
    }
    bool anyText = false;
    const int pages = document->pages();
    for (int i = 0; i < pages; ++i) {
        const std::unique_ptr<poppler::page> page(document->create_page(i));
        if (!page) {
            continue;
        }
        const poppler::byte_array utf8 =
            page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
        const std::string text(utf8.begin(), utf8.end());
        anyText = anyText || text.find_first_not_of(" \t\r\n\f") != std::string::npos;
        // A paragraph that runs on to the next page continues there.
        std::vector<std::string> paragraphs = joinPdfLines(text);
        for (std::size_t p = 0; p < paragraphs.size(); ++p) {
            const bool continues = p == 0 && !reading.blocks.empty() && !endsSentence(reading.blocks.back().text);
            if (continues) {
                appendWrappedLine(reading.blocks.back().text, paragraphs[p]);
            } else {
                reading.blocks.push_back({std::move(paragraphs[p]), ArticleBlock::Kind::Paragraph});
            }
        }
    }
    if (!anyText) {
        reading.problem = pages > 0 ? ArticleProblem::Scanned : ArticleProblem::Damaged;
        reading.cause = pages > 0 ? std::string() : "it has no pages";
        reading.blocks.clear();
    }
    return reading;
}
