// A web page's article: its main text without navigation, ads, comments and related links, read
// with libxml2's HTML parser. The content is found as readers of pages find it: paragraphs score
// by their length and punctuation, their scores go to the elements holding them, links and the
// page's furniture (by tag, class and id) count against, and the best-scoring element with its
// sibling paragraphs is the article. A WeChat article's body is its #js_content.

#include "checks/document_text.h"

#include "text/codepage.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

// Deleter for the parsed document, so that every return from htmlBlocks frees it; the node
// pointers handed to PageReader are only valid while it lives.
struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The page's encoding, as its meta tag (or an XML-like declaration) names it; GB2312 and GBK are
// read as GB18030, which holds them. Without a name: UTF-8 when the bytes are, else GB18030.
std::string pageEncoding(std::string_view bytes) {
    // Only the first 8192 bytes are searched, lower-cased. Every "charset=" is tried before any
    // "encoding=", and an unknown name is skipped so that a later one can still decide; for
    // example, `<meta charset="gbk">` skips the quote, reads "gbk" and gives GB18030.
    const std::string head = lower(std::string(bytes.substr(0, 8192)));
    for (const char* marker : {"charset=", "encoding="}) {
        std::size_t at = 0;
        while ((at = head.find(marker, at)) != std::string::npos) {
            at += std::strlen(marker);
            while (at < head.size() && (head[at] == '"' || head[at] == '\'' || head[at] == ' ')) {
                ++at;
            }
            std::size_t end = at;
            while (end < head.size() && (std::isalnum(static_cast<unsigned char>(head[end])) || head[end] == '-' ||
                                         head[end] == '_')) {
                ++end;
            }
            const std::string name = head.substr(at, end - at);
            if (name == "gb2312" || name == "gbk" || name == "gb18030" || name == "x-gbk") {
                return "GB18030";
            }
            if (name == "utf-8" || name == "utf8") {
                return "UTF-8";
            }
            if (name == "big5") {
                return "BIG5";
            }
        }
    }
    return isValidUtf8(bytes) ? "UTF-8" : "GB18030";
}

bool isElement(const xmlNode* node, const char* name) {
    // Tag names compare without regard to case, so "P" and "p" are the same element.
    return node->type == XML_ELEMENT_NODE && xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

std::string attribute(const xmlNode* node, const char* name) {
    // An absent attribute and an empty one both give an empty string; the copy libxml2 allocates
    // is released before returning.
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value) {
        return {};
    }
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

bool oneOf(const xmlNode* node, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (isElement(node, name)) {
            return true;
        }
    }
    return false;
}

// Elements that never hold the article's text.
bool isFurnitureTag(const xmlNode* node) {
    // Besides script and style, page chrome such as nav, header, footer and aside counts here;
    // measure skips these subtrees entirely, so their text never counts toward any element's size.
    return oneOf(node, {"script", "style", "noscript", "iframe", "nav", "header", "footer", "aside", "input",
                        "object", "embed", "svg", "head", "map", "marquee"});
}

// Class and id words of the page's furniture, and of the article.
bool hasWord(const std::string& classAndId, std::initializer_list<const char*> words) {
    for (const char* word : words) {
        // Plain substring match, so "side" also matches "sidebar" or "inside", and a word anywhere
        // in the joined class and id counts.
        if (classAndId.find(word) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool isFurnitureByName(const xmlNode* node) {
    if (oneOf(node, {"body", "html", "main", "article"})) {
        return false;
    }
    const std::string names = lower(attribute(node, "class") + " " + attribute(node, "id"));
    // The joined string is a single space when the element has neither class nor id.
    if (names.size() <= 1) {
        return false;
    }
    const bool furniture = hasWord(names, {"comment", "footer", "foot", "nav", "sidebar", "side", "related",
                                           "share", "advert", "banner", "menu", "breadcrumb", "crumb", "copyright",
                                           "pager", "pagination", "page-nav", "login", "recommend", "hot", "rank",
                                           "toolbar", "social", "sponsor", "popup", "calendar", "archive",
                                           "widget", "tags", "links", "friend", "search"});
    const bool article = hasWord(names, {"article", "content", "main", "post", "entry", "detail", "text", "body",
                                         "story", "news", "blog"});
    // An article word outweighs a furniture word: class "post-footer" holds "footer" but also
    // "post", so it is not furniture.
    return furniture && !article;
}

bool isHidden(const xmlNode* node) {
    const std::string style = lower(attribute(node, "style"));
    // Only these exact spellings hide an element; other spacing or a hidden class does not.
    return style.find("display:none") != std::string::npos || style.find("display: none") != std::string::npos ||
           style.find("visibility:hidden") != std::string::npos;
}

bool isBlock(const xmlNode* node) {
    return oneOf(node, {"p", "div", "section", "article", "td", "th", "tr", "table", "li", "ul", "ol", "dl", "dd",
                        "dt", "h1", "h2", "h3", "h4", "h5", "h6", "blockquote", "pre", "center", "tbody", "font"}) &&
           !isElement(node, "font");
}

// Letters and digits that a reader reads (not white space or punctuation), counted once each; a
// Chinese character counts as one.
std::size_t readableChars(std::string_view utf8) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        // The byte length follows the UTF-8 lead byte. An ASCII letter or digit counts, and so
        // does any character of three or four bytes (CJK and the like). Two-byte characters and
        // ASCII punctuation do not: "ab 中" counts 3.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (lead < 0x80 ? std::isalnum(lead) : length >= 3) {
            ++count;
        }
        at += length;
    }
    return count;
}

std::size_t countOf(std::string_view text, std::initializer_list<std::string_view> marks) {
    std::size_t count = 0;
    for (const std::string_view mark : marks) {
        // Occurrences of one mark do not overlap, and the counts of all marks are summed.
        for (std::size_t at = text.find(mark); at != std::string_view::npos; at = text.find(mark, at + mark.size())) {
            ++count;
        }
    }
    return count;
}

struct NodeStats {
    std::size_t chars = 0;     // readable characters of the text below
    std::size_t linkChars = 0; // of them, in links
    double score = 0;          // paragraphs' scores given to this element
};

class PageReader {
public:
    // The reader keeps raw pointers into the tree and per-node statistics keyed by them, so it
    // must not outlive the document.
    explicit PageReader(xmlNode* root) : root_(root) {}

    BlockReading read(const std::string& title) {
        BlockReading reading;
        // A WeChat page's #js_content is taken as the article outright, with no measuring or
        // scoring. With stats_ then empty, every element reads as zero characters, so emit's
        // link-list test never drops anything inside it.
        xmlNode* content = findById(root_, "js_content");
        if (!content) {
            measure(root_, false);
            scoreParagraphs(root_);
            content = bestCandidate();
        }
        // With no candidate, the reading holds at most the title as a heading.
        if (!content) {
            if (!title.empty()) {
                reading.blocks.push_back({title, ArticleBlock::Kind::Heading});
            }
            return reading;
        }
        std::vector<ArticleBlock> blocks;
        xmlNode* parent = content->parent;
        // Siblings are gathered only for a scored candidate, not for body or #js_content, whose
        // whole subtree is the article.
        if (parent && !isElement(content, "body") && findById(root_, "js_content") != content) {
            // The candidate's siblings that are paragraphs of the same article.
            const double threshold = std::max(10.0, stats_[content].score * 0.2);
            for (xmlNode* sibling = parent->children; sibling; sibling = sibling->next) {
                if (sibling == content || (sibling->type == XML_ELEMENT_NODE && !isFurniture(sibling) &&
                                           (stats_[sibling].score >= threshold || goodParagraph(sibling)))) {
                    emit(sibling, blocks, false);
                }
            }
        } else {
            emit(content, blocks, false);
        }
        // Text left after the last block boundary becomes the final block.
        flush(blocks, false);
        // The title goes first as a heading unless the first block already contains it, so that it
        // does not appear twice.
        if (!title.empty() && (blocks.empty() || blocks.front().text.find(title) == std::string::npos)) {
            reading.blocks.push_back({title, ArticleBlock::Kind::Heading});
        }
        for (ArticleBlock& block : blocks) {
            reading.blocks.push_back(std::move(block));
        }
        return reading;
    }

private:
    bool isFurniture(const xmlNode* node) {
        // A form's controls; one left open in a broken page holds the rest of it, and stays.
        const bool control = oneOf(node, {"select", "button", "textarea", "option"}) && stats_[node].chars < 200;
        return control || isFurnitureTag(node) || isFurnitureByName(node) || isHidden(node);
    }

    xmlNode* findById(xmlNode* node, const char* id) {
        // Depth-first over the node and its following siblings; the first element whose id matches
        // wins.
        for (xmlNode* c = node; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE) {
                continue;
            }
            if (attribute(c, "id") == id) {
                return c;
            }
            if (xmlNode* found = findById(c->children, id)) {
                return found;
            }
        }
        return nullptr;
    }

    // Readable and link characters of every element below.
    NodeStats measure(xmlNode* node, bool inLink) {
        NodeStats total;
        for (xmlNode* c = node; c; c = c->next) {
            if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
                const std::size_t n = readableChars(reinterpret_cast<const char*>(c->content));
                total.chars += n;
                total.linkChars += inLink ? n : 0;
            } else if (c->type == XML_ELEMENT_NODE && !isFurnitureTag(c)) {
                // Being inside an <a> carries down to all descendants, so nested text counts as
                // link text. Each element's totals are stored as well as returned, and
                // bestCandidate, goodParagraph and emit read them later.
                const NodeStats below = measure(c->children, inLink || isElement(c, "a"));
                stats_[c].chars = below.chars;
                stats_[c].linkChars = below.linkChars;
                total.chars += below.chars;
                total.linkChars += below.linkChars;
            }
        }
        return total;
    }

    // The text of an element's own lines: up to its first block child.
    std::string ownText(const xmlNode* node) {
        std::string text;
        for (const xmlNode* c = node->children; c; c = c->next) {
            if (c->type == XML_TEXT_NODE) {
                text += reinterpret_cast<const char*>(c->content);
            } else if (c->type == XML_ELEMENT_NODE && !isBlock(c) && !isFurnitureTag(c) && !isElement(c, "a")) {
                text += ownText(c);
            }
        }
        return text;
    }

    void scoreParagraphs(xmlNode* node) {
        for (xmlNode* c = node; c; c = c->next) {
            // A furniture element's whole subtree is skipped, since the recursion below is not
            // reached.
            if (c->type != XML_ELEMENT_NODE || isFurniture(c)) {
                continue;
            }
            if (oneOf(c, {"p", "td", "pre", "div", "section", "article", "font", "span", "center", "li", "dd"})) {
                const std::string text = ownText(c);
                const std::size_t chars = readableChars(text);
                if (chars >= 20) {
                    // Score is 1 plus each comma or stop plus readable length over 100, capped at
                    // 3. A 150-character paragraph with six such marks gives 1 + 6 + 1.5 = 8.5.
                    const double score = 1.0 + static_cast<double>(countOf(text, {"，", "。", ",", "；", "、"})) +
                                         std::min(static_cast<double>(chars) / 100.0, 3.0);
                    int level = 0;
                    // The paragraph's container takes its score, the one above half of it, the next a sixth.
                    for (xmlNode* up = c->parent; up && up->type == XML_ELEMENT_NODE && level < 3;
                         up = up->parent, ++level) {
                        // With a score of 8.5, the parent gets 8.5, the grandparent 4.25 and the
                        // next about 1.42. Climbing stops at the document node, and an ancestor is
                        // pushed again for each paragraph below it.
                        stats_[up].score += level == 0 ? score : level == 1 ? score / 2 : score / 6;
                        candidates_.push_back(up);
                    }
                }
            }
            scoreParagraphs(c->children);
        }
    }

    double linkDensity(xmlNode* node) {
        const NodeStats& s = stats_[node];
        // An element with no readable characters counts as all links, which makes its weighted
        // candidate score zero.
        return s.chars == 0 ? 1.0 : static_cast<double>(s.linkChars) / static_cast<double>(s.chars);
    }

    xmlNode* bestCandidate() {
        xmlNode* best = nullptr;
        double bestScore = 0;
        for (xmlNode* candidate : candidates_) {
            if (isElement(candidate, "body") || isElement(candidate, "html")) {
                continue;
            }
            // The score is discounted by link share: a score of 20 with 25% link text gives 15.
            // Repeats in the candidate list change nothing, since only a strictly higher score
            // replaces the best.
            const double score = stats_[candidate].score * (1.0 - linkDensity(candidate));
            if (score > bestScore) {
                bestScore = score;
                best = candidate;
            }
        }
        // A candidate whose text is nearly all its parent's: the parent holds the whole article
        // (its title, a paragraph outside the scored ones).
        while (best && best->parent && best->parent->type == XML_ELEMENT_NODE && !isElement(best->parent, "body") &&
               stats_[best].chars * 10 >= stats_[best->parent].chars * 9) {
            best = best->parent;
        }
        return best;
    }

    bool goodParagraph(xmlNode* node) {
        if (!isElement(node, "p")) {
            return false;
        }
        const std::size_t chars = stats_[node].chars;
        // A paragraph of more than 40 characters with under a quarter in links, or any link-free
        // paragraph with a Chinese full stop.
        return (chars > 40 && linkDensity(node) < 0.25) ||
               (chars > 0 && linkDensity(node) == 0 && countOf(ownText(node), {"。"}) > 0);
    }

    void flush(std::vector<ArticleBlock>& blocks, bool quoted) {
        std::string text = line_;
        line_.clear();
        // Whatever the outcome, the pending line is consumed, so each piece of text lands in at
        // most one block.
        const std::size_t first = text.find_first_not_of(" \t\r\n");
        if (first == std::string::npos) {
            return;
        }
        text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
        // Runs of white space as one space, a full-width space kept (an indent).
        std::string squeezed;
        bool space = false;
        // Only ASCII white space is squeezed; U+3000 is not in this set and so survives as an
        // indent.
        for (const char c : text) {
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                space = true;
                continue;
            }
            if (space && !squeezed.empty()) {
                squeezed += ' ';
            }
            space = false;
            squeezed += c;
        }
        // "&nbsp;" (U+00A0) indents and pads.
        std::string cleaned;
        for (std::size_t at = 0; at < squeezed.size(); ++at) {
            // The two-byte UTF-8 form of U+00A0 is removed wherever it appears, not turned into a
            // space.
            if (squeezed.compare(at, 2, "\xC2\xA0") == 0) {
                ++at;
                continue;
            }
            cleaned += squeezed[at];
        }
        // A line of only punctuation or symbols makes no block.
        if (readableChars(cleaned) > 0) {
            blocks.push_back({cleaned, quoted ? ArticleBlock::Kind::Quotation : ArticleBlock::Kind::Paragraph});
        }
    }

    void emit(xmlNode* node, std::vector<ArticleBlock>& blocks, bool quoted) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            // Text gathers in line_ until a block boundary or <br> calls flush.
            line_ += reinterpret_cast<const char*>(node->content);
            return;
        }
        if (node->type != XML_ELEMENT_NODE || isFurniture(node)) {
            return;
        }
        // A list or table of links (related articles, a pager) inside the content.
        if (oneOf(node, {"ul", "ol", "table", "div", "dl", "p", "td", "span"}) && stats_[node].chars > 0 &&
            linkDensity(node) > 0.5) {
            return;
        }
        if (isElement(node, "br")) {
            flush(blocks, quoted);
            return;
        }
        const bool block = isBlock(node);
        const bool quote = quoted || isElement(node, "blockquote");
        if (block) {
            // Text before a blockquote is flushed with the outer kind; only text inside it comes
            // out as Quotation.
            flush(blocks, quoted);
        }
        for (xmlNode* c = node->children; c; c = c->next) {
            emit(c, blocks, quote);
        }
        if (block) {
            flush(blocks, quote);
        }
    }

    xmlNode* root_;
    std::map<const xmlNode*, NodeStats> stats_;
    std::vector<xmlNode*> candidates_;
    std::string line_;
};

std::string textOf(const xmlNode* node) {
    xmlChar* content = xmlNodeGetContent(node);
    // The content of all descendant text is joined, then trimmed of ASCII white space at both
    // ends.
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

const xmlNode* findElement(const xmlNode* node, const char* name) {
    // Depth-first, first match in document order, compared without case.
    for (const xmlNode* c = node; c; c = c->next) {
        if (isElement(c, name)) {
            return c;
        }
        if (c->type == XML_ELEMENT_NODE) {
            if (const xmlNode* found = findElement(c->children, name)) {
                return found;
            }
        }
    }
    return nullptr;
}

// The article's title: a WeChat article's #activity-name, else the page's <title> without the
// site's name after a separator ("标题_新浪网", "标题 - 博客").
std::string pageTitle(const xmlNode* root) {
    for (const xmlNode* c = root; c; c = c->next) {
        if (c->type == XML_ELEMENT_NODE) {
            // A WeChat #activity-name anywhere in the tree is preferred; the search is
            // depth-first.
            if (attribute(c, "id") == "activity-name") {
                return textOf(c);
            }
            const std::string inner = pageTitle(c->children);
            if (!inner.empty()) {
                return inner;
            }
        }
    }
    return {};
}

std::string documentTitle(const xmlNode* root) {
    if (std::string wechat = pageTitle(root); !wechat.empty()) {
        return wechat;
    }
    const xmlNode* title = findElement(root, "title");
    std::string text = title ? textOf(title) : std::string();
    // Each separator in turn cuts at its first occurrence, unless that is at position 0. "标题_新浪网"
    // gives "标题", and "A - B - C" gives "A".
    for (const char* separator : {"_", " - ", "-", "|", "——", "--"}) {
        const std::size_t at = text.find(separator);
        if (at != std::string::npos && at > 0) {
            text = text.substr(0, at);
        }
    }
    const std::size_t last = text.find_last_not_of(" \t");
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

} // namespace

BlockReading htmlBlocks(std::string_view bytes) {
    BlockReading reading;
    // htmlReadMemory takes an int length, so larger inputs are refused before the cast.
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
        reading.problem = ArticleProblem::Damaged;
        reading.cause = "it is too large";
        return reading;
    }
    const std::string encoding = pageEncoding(bytes);
    // Recovery lets broken markup still give a tree; errors and warnings are silenced, and no
    // network access is made. The encoding comes from the page's own declaration or the byte
    // check.
    const std::unique_ptr<xmlDoc, DocFree> doc(
        htmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, encoding.c_str(),
                       HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET));
    xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root) {
        reading.problem = ArticleProblem::Damaged;
        reading.cause = "it cannot be read as a web page";
        return reading;
    }
    // The title is taken before reading, and the document stays alive until read returns its
    // copied text.
    return PageReader(root).read(documentTitle(root));
}
