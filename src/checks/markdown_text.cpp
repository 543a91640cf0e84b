// Markdown as its reader sees it once rendered, on cmark's tree of the document.

#include "checks/document_text.h"

#include <cmark.h>

#include <memory>

namespace {

struct NodeFree {
    void operator()(cmark_node* node) const { cmark_node_free(node); }
};

// A front matter ("---" line, fields, "---" line) that static site generators read before the text.
std::string_view withoutFrontMatter(std::string_view text) {
    if (!text.starts_with("---\n") && !text.starts_with("---\r\n")) {
        return text;
    }
    std::size_t at = text.find('\n') + 1;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(at, end - at);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line == "---" || line == "...") {
            return text.substr(std::min(end + 1, text.size()));
        }
        at = end + 1;
    }
    return text;
}

void inlineText(cmark_node* node, std::string& text) {
    for (cmark_node* c = cmark_node_first_child(node); c; c = cmark_node_next(c)) {
        switch (cmark_node_get_type(c)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
            text += cmark_node_get_literal(c);
            break;
        case CMARK_NODE_SOFTBREAK:
            text += '\x01'; // a break whose joint the next line decides (joinSoftBreaks)
            break;
        case CMARK_NODE_LINEBREAK:
            text += '\n';
            break;
        case CMARK_NODE_IMAGE:
        case CMARK_NODE_HTML_INLINE:
            break; // a picture's description and the markup of inline HTML are not read
        default:
            inlineText(c, text); // emphasis, strong, a link's words
            break;
        }
    }
}

// A soft break joins its lines as the rendered paragraph shows them: nothing between Chinese
// characters, a space between words.
std::string joinSoftBreaks(const std::string& text) {
    std::string joined;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\x01', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (start == 0) {
            joined = text.substr(0, end);
        } else {
            appendWrappedLine(joined, std::string_view(text).substr(start, end - start));
        }
        start = end + 1;
    }
    return joined;
}

void blocksOf(cmark_node* node, bool quoted, std::vector<ArticleBlock>& blocks) {
    for (cmark_node* c = cmark_node_first_child(node); c; c = cmark_node_next(c)) {
        const cmark_node_type type = cmark_node_get_type(c);
        if (type == CMARK_NODE_PARAGRAPH || type == CMARK_NODE_HEADING) {
            std::string text;
            inlineText(c, text);
            ArticleBlock block;
            block.text = joinSoftBreaks(text);
            block.kind = quoted                        ? ArticleBlock::Kind::Quotation
                         : type == CMARK_NODE_HEADING ? ArticleBlock::Kind::Heading
                                                       : ArticleBlock::Kind::Paragraph;
            if (block.text.find_first_not_of(" \t\n") != std::string::npos) {
                blocks.push_back(std::move(block));
            }
        } else if (type == CMARK_NODE_BLOCK_QUOTE) {
            blocksOf(c, true, blocks);
        } else if (type == CMARK_NODE_LIST || type == CMARK_NODE_ITEM) {
            blocksOf(c, quoted, blocks);
        }
        // Code blocks, HTML blocks and thematic breaks are not the article's text.
    }
}

} // namespace

BlockReading markdownBlocks(std::string_view utf8) {
    const std::string_view text = withoutFrontMatter(utf8);
    BlockReading reading;
    std::unique_ptr<cmark_node, NodeFree> document(cmark_parse_document(text.data(), text.size(), CMARK_OPT_DEFAULT));
    if (!document) {
        reading.problem = ArticleProblem::Damaged;
        return reading;
    }
    blocksOf(document.get(), false, reading.blocks);
    return reading;
}
