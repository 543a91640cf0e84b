// The body of a Word document (.docx): a zip package whose main part, word/document.xml as a rule,
// holds the body's paragraphs (w:p) and tables (w:tbl) in order. Headers, footers, footnotes and
// comments are parts of their own and are never opened.

#include "checks/document_text.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

namespace {

// A part bigger than this is not read: a document's text is far smaller, a zip bomb is not.
constexpr zip_uint64_t LargestPart = 256ull * 1024 * 1024;

// zip_discard closes the archive without writing anything back. Once zip_open_from_source
// succeeds, the archive owns its source, so this also frees the buffer source.
struct ZipCloser {
    void operator()(zip_t* zip) const { zip_discard(zip); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
struct XmlDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;
using XmlDocument = std::unique_ptr<xmlDoc, XmlDocFree>;

// readPart sets Missing when zip_stat cannot find the name, Encrypted for any encryption method
// but none, and Damaged for a part that is too big, cannot be opened or fails mid-read; docxBlocks
// turns each into an ArticleProblem.
enum class PartFault { None, Missing, Encrypted, Damaged };

struct Part {
    std::string bytes;
    PartFault fault = PartFault::None;
};

// The stat checks come before zip_fopen, so an encrypted entry is reported as Encrypted and not as
// an open failure. The size check runs on the entry's declared size and again while reading,
// because the declared size may be missing or may not match what inflates.
Part readPart(zip_t* zip, const std::string& name) {
    Part part;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(zip, name.c_str(), 0, &stat) != 0) {
        part.fault = PartFault::Missing;
        return part;
    }
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
        part.fault = PartFault::Encrypted;
        return part;
    }
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > LargestPart) {
        part.fault = PartFault::Damaged;
        return part;
    }
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen(zip, name.c_str(), 0));
    if (!file) {
        part.fault = PartFault::Damaged;
        return part;
    }
    char buffer[65536];
    while (true) {
        const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
        // The size is tested before the next append, so a part whose last chunk pushes it past
        // LargestPart is still caught on the following read, even when that read returns 0.
        if (n < 0 || part.bytes.size() > LargestPart) {
            part.fault = PartFault::Damaged;
            return part;
        }
        if (n == 0) {
            break;
        }
        part.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return part;
}

// xmlReadMemory takes an int length, so a part longer than INT32_MAX gives nullptr, as a parse
// failure does. "part.xml" is only a base name for the document.
XmlDocument parseXml(const std::string& bytes) {
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
        return nullptr;
    }
    // No network, no entity substitution (a document has no business with either), no messages.
    return XmlDocument(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "part.xml", nullptr,
                                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE));
}

// Only the local name is compared, without the namespace, so w:p matches "p" like any other
// namespace's p.
bool named(const xmlNode* node, const char* localName) {
    return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), localName) == 0;
}

// Returns the text of the first attribute with this local name; an absent attribute and an empty
// one both give an empty string.
std::string attribute(const xmlNode* node, const char* localName) {
    for (const xmlAttr* a = node->properties; a; a = a->next) {
        if (std::strcmp(reinterpret_cast<const char*>(a->name), localName) == 0 && a->children &&
            a->children->content) {
            return reinterpret_cast<const char*>(a->children->content);
        }
    }
    return {};
}

// Looks at direct element children only, not deeper descendants.
const xmlNode* child(const xmlNode* node, const char* localName) {
    for (const xmlNode* c = node->children; c; c = c->next) {
        if (named(c, localName)) {
            return c;
        }
    }
    return nullptr;
}

// Lowers byte by byte with std::tolower.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The kind of paragraph each style makes, by the style's name as Word keeps it ("heading 1",
// "Title", "Quote", "Intense Quote"; Word shows them in the user's language but stores these), or
// by an outline level; a style based on another takes its kind.
std::map<std::string, ArticleBlock::Kind> styleKinds(const std::string& stylesXml) {
    std::map<std::string, ArticleBlock::Kind> kinds;
    const XmlDocument doc = parseXml(stylesXml);
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root) {
        return kinds;
    }
    std::map<std::string, std::string> basedOn;
    for (const xmlNode* style = root->children; style; style = style->next) {
        if (!named(style, "style") || attribute(style, "type") != "paragraph") {
            continue;
        }
        const std::string id = attribute(style, "styleId");
        const xmlNode* nameNode = child(style, "name");
        const std::string name = lower(nameNode ? attribute(nameNode, "val") : "");
        const xmlNode* properties = child(style, "pPr");
        const xmlNode* outline = properties ? child(properties, "outlineLvl") : nullptr;
        // The outline level is compared as text, so "0" to "8" make a heading and "9" (body text)
        // does not. A heading name is tested first, so a style named like a heading that also
        // contains "quote" is a heading.
        if (name.starts_with("heading") || name == "title" || name == "subtitle" ||
            (outline && attribute(outline, "val") < "9")) {
            kinds[id] = ArticleBlock::Kind::Heading;
        } else if (name.find("quote") != std::string::npos || name == "block text") {
            kinds[id] = ArticleBlock::Kind::Quotation;
        }
        if (const xmlNode* base = child(style, "basedOn")) {
            basedOn[id] = attribute(base, "val");
        }
    }
    // A second pass resolves inheritance once every style's own kind is known, so map order does
    // not matter. For example, with A based on B and B based on a heading style C, A's walk goes
    // from B to C and takes Heading. A style with a kind of its own keeps it, and the cap of 16
    // steps ends a basedOn cycle.
    for (const auto& [id, base] : basedOn) {
        std::string at = base;
        for (int depth = 0; depth < 16 && !kinds.contains(id); ++depth) {
            if (const auto kind = kinds.find(at); kind != kinds.end()) {
                kinds[id] = kind->second;
                break;
            }
            const auto next = basedOn.find(at);
            if (next == basedOn.end()) {
                break;
            }
            at = next->second;
        }
    }
    return kinds;
}

// Elements whose text a reader of the document does not see in the body's flow: deleted revisions,
// field codes, paragraph and run properties, a drawing's fallback copy, text boxes and paragraphs
// nested in them.
bool unseen(const xmlNode* node) {
    // "p" is listed so that paragraphText does not pull a nested paragraph into its parent's text.
    // bodyBlocks tests for "p" before unseen, so body paragraphs are still read. "Fallback" keeps
    // the alternate copy of content from being read twice.
    for (const char* name : {"del", "moveFrom", "delText", "instrText", "delInstrText", "pPr", "rPr", "sectPr",
                             "Fallback", "txbxContent", "p"}) {
        if (named(node, name)) {
            return true;
        }
    }
    return false;
}

// Walks the paragraph depth first and appends text, tabs and breaks in document order. It descends
// into runs, hyperlinks, inserted revisions and any other container that unseen does not rule out.
void paragraphText(const xmlNode* node, std::string& text) {
    for (const xmlNode* c = node->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE || unseen(c)) {
            continue;
        }
        if (named(c, "t")) {
            if (xmlChar* content = xmlNodeGetContent(c)) {
                text += reinterpret_cast<const char*>(content);
                xmlFree(content);
            }
        } else if (named(c, "tab")) {
            text += '\t';
        } else if (named(c, "br") || named(c, "cr")) {
            text += '\n';
        } else if (named(c, "noBreakHyphen")) {
            text += '-';
        } else {
            paragraphText(c, text);
        }
    }
}

// A direct outline level wins over the paragraph's style. A style id missing from the map, for
// example because styles.xml could not be read, gives Paragraph.
ArticleBlock::Kind paragraphKind(const xmlNode* paragraph, const std::map<std::string, ArticleBlock::Kind>& styles) {
    const xmlNode* properties = child(paragraph, "pPr");
    if (!properties) {
        return ArticleBlock::Kind::Paragraph;
    }
    if (const xmlNode* outline = child(properties, "outlineLvl"); outline && attribute(outline, "val") < "9") {
        return ArticleBlock::Kind::Heading;
    }
    if (const xmlNode* style = child(properties, "pStyle")) {
        if (const auto kind = styles.find(attribute(style, "val")); kind != styles.end()) {
            return kind->second;
        }
    }
    return ArticleBlock::Kind::Paragraph;
}

void bodyBlocks(const xmlNode* node, const std::map<std::string, ArticleBlock::Kind>& styles,
                std::vector<ArticleBlock>& blocks) {
    for (const xmlNode* c = node->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) {
            continue;
        }
        if (named(c, "p")) {
            ArticleBlock block;
            paragraphText(c, block.text);
            block.kind = paragraphKind(c, styles);
            // A paragraph holding nothing but spaces, tabs and breaks is dropped. Other white
            // space, such as an ideographic space, keeps it.
            if (block.text.find_first_not_of(" \t\n") != std::string::npos) {
                blocks.push_back(std::move(block));
            }
        } else if (!unseen(c)) {
            bodyBlocks(c, styles, blocks); // tables, rows, cells, content controls, inserted revisions
        }
    }
}

// The package's main part as its relationships name it; word/document.xml when they do not.
std::string mainPartName(zip_t* zip) {
    const Part rels = readPart(zip, "_rels/.rels");
    const XmlDocument doc = rels.fault == PartFault::None ? parseXml(rels.bytes) : nullptr;
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    for (const xmlNode* r = root ? root->children : nullptr; r; r = r->next) {
        if (named(r, "Relationship") && attribute(r, "Type").ends_with("/officeDocument")) {
            std::string target = attribute(r, "Target");
            while (target.starts_with('/')) {
                target.erase(0, 1);
            }
            if (!target.empty()) {
                return target;
            }
        }
    }
    return "word/document.xml";
}

// The reading carries no blocks, only the problem and a cause in English.
BlockReading failed(ArticleProblem problem, std::string cause) {
    BlockReading reading;
    reading.problem = problem;
    reading.cause = std::move(cause);
    return reading;
}

} // namespace

BlockReading docxBlocks(std::string_view bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // With freep 0 the source neither copies nor frees `bytes`, so they must outlive the archive.
    // They do, since the archive is discarded when this function returns.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_error_fini(&error);
    if (!source) {
        return failed(ArticleProblem::Damaged, "it is not a zip package");
    }
    zip_error_init(&error);
    // ZIP_CHECKCONS asks libzip to check the central directory against the local headers, so a
    // truncated or inconsistent package fails here.
    ZipHandle zip(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    zip_error_fini(&error);
    if (!zip) {
        // When the open fails, the source still belongs to this function and has to be freed here.
        zip_source_free(source);
        return failed(ArticleProblem::Damaged, "it is not a whole zip package");
    }
    const std::string mainName = mainPartName(zip.get());
    const Part main = readPart(zip.get(), mainName);
    switch (main.fault) {
    case PartFault::Missing:
        return failed(ArticleProblem::Damaged, "it has no document part (" + mainName + ")");
    case PartFault::Encrypted:
        return failed(ArticleProblem::Encrypted, "the document is protected by a password");
    case PartFault::Damaged:
        return failed(ArticleProblem::Damaged, "its document part cannot be unpacked");
    case PartFault::None:
        break;
    }
    const XmlDocument doc = parseXml(main.bytes);
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    // The body has to be a direct child of the root element, or the part is reported as not being
    // a Word document's XML.
    const xmlNode* body = root ? child(root, "body") : nullptr;
    if (!body) {
        return failed(ArticleProblem::Damaged, "its document part is not a Word document's XML");
    }
    // styles.xml is looked for beside the main part: "word/document.xml" gives "word/styles.xml",
    // and a main part at the package root gives "styles.xml".
    const std::size_t slash = mainName.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : mainName.substr(0, slash + 1);
    const Part styles = readPart(zip.get(), folder + "styles.xml");
    BlockReading reading;
    // A missing or faulty styles part only empties the style map. The reading still succeeds, and
    // paragraphs without an outline level all become Paragraph.
    bodyBlocks(body, styleKinds(styles.fault == PartFault::None ? styles.bytes : std::string()), reading.blocks);
    return reading;
}
