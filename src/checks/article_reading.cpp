/*
 * Turns file bytes, a file or a web address into an ArticleReading. readArticleBytes rejects blank
 * input, then picks the format by signature and by the name's ending. For text-like formats it
 * first refuses pictures, archives, compound documents and known unread endings. Docx, PDF and
 * HTML readers yield blocks that readingOf joins through articleOfBlocks. Plain text goes through
 * textReading's choice between UTF-16, UTF-8 and GBK. Markdown is first checked as text, then
 * parsed from its UTF-8 form. articleProblemWords turns a problem into words, and
 * articleProblemNote trims them for a line that already names the problem.
 */
#include "checks/article_reading.h"

#include "checks/document_text.h"
#include "checks/report_format.h"
#include "web/page_fetch.h"
#include "text/codepage.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

// Only the last path component counts, so "a.b/readme" has no ending, nor does a leading-dot name
// like ".profile"; "dir/Paper.DOCX" gives "docx".
std::string lowerEnding(std::string_view name) {
    const std::size_t slash = name.find_last_of('/');
    const std::string_view file = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const std::size_t dot = file.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) {
        return {};
    }
    std::string ending(file.substr(dot + 1));
    std::transform(ending.begin(), ending.end(), ending.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ending;
}

// Endings of files that are not read, with how people call them.
struct UnreadKind {
    std::string_view ending;
    std::string_view words;
};
// Searched in order for text-like files and for compound documents; each ending appears once, so
// the first match is the only one.
constexpr std::array UnreadKinds{
    UnreadKind{"doc", "it is an old Word document (.doc); save it as .docx"},
    UnreadKind{"wps", "it is a WPS document (.wps); save it as .docx"},
    UnreadKind{"rtf", "it is a rich text document (.rtf); save it as .docx"},
    UnreadKind{"odt", "it is an OpenDocument text (.odt); save it as .docx"},
    UnreadKind{"xls", "it is a spreadsheet"},
    UnreadKind{"xlsx", "it is a spreadsheet"},
    UnreadKind{"ppt", "it is a presentation"},
    UnreadKind{"pptx", "it is a presentation"},
    UnreadKind{"jpg", "it is a picture"},
    UnreadKind{"jpeg", "it is a picture"},
    UnreadKind{"png", "it is a picture"},
    UnreadKind{"gif", "it is a picture"},
    UnreadKind{"bmp", "it is a picture"},
    UnreadKind{"tif", "it is a picture"},
    UnreadKind{"tiff", "it is a picture"},
    UnreadKind{"webp", "it is a picture"},
    UnreadKind{"zip", "it is a zip archive"},
    UnreadKind{"rar", "it is a rar archive"},
    UnreadKind{"7z", "it is a 7z archive"},
};

// The signatures of files that are not text, whatever their name.
struct Signature {
    std::string_view start;
    std::string_view words;
};
constexpr std::array Signatures{
    Signature{"\x89PNG", "it is a picture"},
    Signature{"\xFF\xD8\xFF", "it is a picture"},
    Signature{"GIF8", "it is a picture"},
    Signature{"BM", ""}, // checked with its size below: "BM" also starts ordinary text
    Signature{"II*\0", "it is a picture"},
    Signature{"MM\0*", "it is a picture"},
    Signature{"Rar!", "it is a rar archive"},
    Signature{"7z\xBC\xAF", "it is a 7z archive"},
};

constexpr std::string_view OleSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
constexpr std::string_view ZipSignature("PK\x03\x04", 4);

// A compound document (the container of .doc, .wps and .xls, and of a password-protected .docx):
// the words for what it is.
std::pair<ArticleProblem, std::string> compoundDocumentProblem(std::string_view bytes, const std::string& ending) {
    // An encrypted Office document keeps its package in a stream named "EncryptedPackage" (UTF-16).
    const std::string encrypted("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e", 31);
    // The whole file is searched, and before any ending, so a protected .docx or .xls is reported
    // as Encrypted rather than by its kind.
    if (bytes.find(encrypted) != std::string_view::npos) {
        return {ArticleProblem::Encrypted, "the document is protected by a password"};
    }
    for (const UnreadKind& kind : UnreadKinds) {
        if (kind.ending == ending) {
            return {ArticleProblem::Unsupported, std::string(kind.words)};
        }
    }
    // A compound document whose ending is not in the table, say "report.txt", is taken as an old
    // Word or WPS document.
    return {ArticleProblem::Unsupported, "it is an old Word or WPS document; save it as .docx"};
}

// Which problem, if any, keeps a file from being read, before its format's reader is asked.
std::pair<ArticleProblem, std::string> unreadKind(std::string_view bytes, const std::string& ending) {
    // Content comes before names: a picture renamed .txt is named as a picture. Known endings come
    // before the zip test, so "x.rar" holding a zip is called a rar archive.
    if (bytes.starts_with(OleSignature)) {
        return compoundDocumentProblem(bytes, ending);
    }
    for (const Signature& signature : Signatures) {
        // An entry with empty words is passed over by this loop.
        if (bytes.starts_with(signature.start) && !signature.words.empty()) {
            return {ArticleProblem::Unsupported, std::string(signature.words)};
        }
    }
    // Only RIFF data with "WEBP" at bytes 8 to 11 counts; a file shorter than 12 bytes is not
    // taken as a picture here.
    if (bytes.starts_with("RIFF") && bytes.size() >= 12 && bytes.substr(8, 4) == "WEBP") {
        return {ArticleProblem::Unsupported, "it is a picture"};
    }
    for (const UnreadKind& kind : UnreadKinds) {
        if (kind.ending == ending) {
            return {ArticleProblem::Unsupported, std::string(kind.words)};
        }
    }
    if (bytes.starts_with(ZipSignature) && ending != "docx") {
        return {ArticleProblem::Unsupported, "it is a zip archive"};
    }
    return {ArticleProblem::None, {}};
}

// A text file's characters as UTF-8: a UTF-16 file by its byte order mark; else as articleFromBytes
// reads it. nullopt when a UTF-16 file does not convert.
std::optional<std::string> utf16Text(std::string_view bytes) {
    // Without a UTF-16 mark this gives nullopt, which textAsUtf8 takes as "not UTF-16".
    const bool little = bytes.starts_with("\xFF\xFE");
    const bool big = bytes.starts_with("\xFE\xFF");
    if (!little && !big) {
        return std::nullopt;
    }
    bytes.remove_prefix(2);
    // E.g. a mark plus 7 bytes keeps 6 bytes, three UTF-16 units.
    if (bytes.size() % 2 != 0) {
        bytes.remove_suffix(1); // a file cut in the middle of its last character
    }
    // A failed conversion comes back as nullopt, which textReading reports as NotText.
    return convertStrict(bytes, little ? "UTF-16LE" : "UTF-16BE", "UTF-8");
}

ArticleReading textReading(std::string_view bytes, InputEncoding encoding) {
    ArticleReading reading;
    // Only Auto looks for a UTF-16 mark; an explicit Utf8 or Gbk reads those bytes in that
    // encoding.
    if (encoding == InputEncoding::Auto && (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))) {
        const std::string utf8 = utf16Text(bytes).value_or("");
        // A file holding only the two mark bytes converts to nothing and is not called invalid; it
        // goes on as empty UTF-8.
        if (utf8.empty() && bytes.size() > 2) {
            reading.problem = ArticleProblem::NotText;
            reading.cause = "it is not valid UTF-16";
            return reading;
        }
        bytes = utf8;
        // The converted UTF-8 is what is checked and decoded, not the raw UTF-16 bytes.
        reading.problem = articleProblemOf(utf8);
        if (reading.problem == ArticleProblem::None) {
            reading.article = articleFromBytes(utf8, InputEncoding::Utf8);
        }
        return reading;
    }
    // Problems are judged on the raw bytes before decoding; only a reading without a problem is
    // decoded.
    reading.problem = articleProblemOf(bytes);
    if (reading.problem == ArticleProblem::None) {
        reading.article = articleFromBytes(bytes, encoding);
    }
    return reading;
}

// A text file's characters as UTF-8, for Markdown: as the text reading decides between UTF-16,
// UTF-8 and GBK.
std::string textAsUtf8(std::string_view bytes, InputEncoding encoding) {
    // UTF-16 is taken only under Auto; if conversion fails, the bytes fall through to the UTF-8
    // and GBK branches.
    if (const auto utf16 = utf16Text(bytes); utf16 && encoding == InputEncoding::Auto) {
        return *utf16;
    }
    if (encoding == InputEncoding::Utf8 || (encoding == InputEncoding::Auto && isValidUtf8(bytes))) {
        return std::string(bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes);
    }
    // GBK bytes are cut at the first zero, as articleFromBytes does, and "?" is given as the
    // replacement.
    return gbkToUtf8Replacing(GbkText(bytes.substr(0, bytes.find('\0'))), "?");
}

ArticleReading readingOf(BlockReading blocks) {
    if (blocks.problem != ArticleProblem::None) {
        ArticleReading reading;
        reading.problem = blocks.problem;
        reading.cause = std::move(blocks.cause);
        return reading;
    }
    ArticleReading reading = articleOfBlocks(blocks.blocks);
    // articleOfBlocks skips blocks whose text converts to nothing, so a file of such blocks is
    // Empty rather than None.
    if (reading.article.empty()) {
        reading.problem = ArticleProblem::Empty;
    }
    return reading;
}

} // namespace

ArticleFormat articleFormatOf(std::string_view name, std::string_view bytes) {
    // A PDF signature beats every name: "notes.txt" starting with %PDF- is read as a PDF. A zip
    // counts as .docx by content only when it mentions word/document.xml.
    if (bytes.starts_with("%PDF-")) {
        return ArticleFormat::Pdf;
    }
    const std::string ending = lowerEnding(name);
    if (ending == "docx" || (bytes.starts_with(ZipSignature) && bytes.find("word/document.xml") != bytes.npos)) {
        return ArticleFormat::Docx;
    }
    if (ending == "pdf") {
        return ArticleFormat::Pdf;
    }
    if (ending == "md" || ending == "markdown") {
        return ArticleFormat::Markdown;
    }
    if (ending == "html" || ending == "htm" || ending == "xhtml") {
        return ArticleFormat::Html;
    }
    // Other endings, such as .rtf or none, fall to Text and are then screened by unreadKind.
    return ArticleFormat::Text;
}

bool isArticleFileName(std::string_view name) {
    const std::string ending = lowerEnding(name);
    // doc and wps are accepted here but refused later by unreadKind, as compound documents or by
    // their ending.
    for (const char* taken : {"txt", "md", "markdown", "docx", "pdf", "html", "htm", "doc", "wps"}) {
        if (ending == taken) {
            return true;
        }
    }
    return false;
}

ArticleReading readArticleBytes(std::string_view bytes, std::string_view name, InputEncoding encoding) {
    // Zero-length and whitespace-only input is Empty before any format is chosen, so an empty
    // .docx never reaches its reader.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); })) {
        ArticleReading reading;
        reading.problem = ArticleProblem::Empty;
        return reading;
    }
    const ArticleFormat format = articleFormatOf(name, bytes);
    if (format == ArticleFormat::Text || format == ArticleFormat::Markdown || format == ArticleFormat::Html) {
        // Docx and Pdf skip this screen and go straight to their readers.
        if (auto [problem, words] = unreadKind(bytes, lowerEnding(name)); problem != ArticleProblem::None) {
            ArticleReading reading;
            reading.problem = problem;
            reading.cause = std::move(words);
            return reading;
        }
    }
    switch (format) {
    case ArticleFormat::Docx:
        // A .docx that is really a compound document, e.g. one protected by a password, is named
        // by its content rather than handed to the zip reader.
        if (bytes.starts_with(OleSignature)) {
            ArticleReading reading;
            std::tie(reading.problem, reading.cause) = compoundDocumentProblem(bytes, "docx");
            return reading;
        }
        return readingOf(docxBlocks(bytes));
    case ArticleFormat::Pdf:
        return readingOf(pdfBlocks(bytes));
    case ArticleFormat::Html:
        return readingOf(htmlBlocks(bytes));
    case ArticleFormat::Markdown: {
        // Markdown's encoding problems are a text file's, so it is read as text first; that
        // reading is then discarded.
        ArticleReading text = textReading(bytes, encoding); // its problems are a text file's
        if (text.problem != ArticleProblem::None) {
            return text;
        }
        return readingOf(markdownBlocks(textAsUtf8(bytes, encoding)));
    }
    case ArticleFormat::Text:
        break;
    }
    return textReading(bytes, encoding);
}

bool isArticleAddress(std::string_view operand) {
    std::string start(operand.substr(0, 8));
    std::transform(start.begin(), start.end(), start.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return start.starts_with("http://") || start.starts_with("https://");
}

ArticleReading readArticleAddress(const std::string& address, std::stop_token stop) {
    const FetchedPage page = fetchPage(address, std::move(stop));
    ArticleReading reading;
    if (page.failure != FetchFailure::None) {
        reading.problem = ArticleProblem::Unreadable;
        reading.cause = std::string(failureWords(page.failure));
        return reading;
    }
    // A server that answered with 4xx or 5xx gives Unreadable, e.g. "the server answered 404".
    if (page.status >= 400) {
        reading.problem = ArticleProblem::Unreadable;
        reading.cause = "the server answered " + std::to_string(page.status);
        return reading;
    }
    std::string type = page.contentType;
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The content type picks a file name so that readArticleBytes chooses the format:
    // "application/pdf" gives page.pdf, "text/plain; charset=utf-8" gives page.txt, anything else
    // HTML; a %PDF- body is still read as PDF.
    const std::string name = type.find("pdf") != std::string::npos          ? "page.pdf"
                             : type.find("text/plain") != std::string::npos ? "page.txt"
                                                                            : "page.html";
    reading = readArticleBytes(page.body, name);
    // Empty gets page words, which articleProblemWords then returns instead of its default.
    if (reading.problem == ArticleProblem::Empty) {
        reading.cause = "the page holds no article";
    }
    return reading;
}

ArticleReading readArticleFile(const std::string& path, InputEncoding encoding) {
    if (isArticleAddress(path)) {
        return readArticleAddress(path);
    }
    std::string cause;
    const auto bytes = readFileBytes(path, &cause);
    if (!bytes) {
        ArticleReading reading;
        reading.problem = ArticleProblem::Unreadable;
        reading.cause = cause;
        return reading;
    }
    return readArticleBytes(*bytes, path, encoding);
}

std::string articleProblemWords(ArticleProblem problem, const std::string& cause) {
    switch (problem) {
    case ArticleProblem::None:
        return {};
    case ArticleProblem::Unreadable:
        // Unreadable, Unwritable and Damaged put the cause after fixed words, e.g. "it cannot be
        // read: No such file or directory". The others use the cause alone when there is one, and
        // Scanned ignores it.
        return "it cannot be read" + (cause.empty() ? std::string() : ": " + cause);
    case ArticleProblem::Empty:
        return cause.empty() ? "it holds no text" : cause;
    case ArticleProblem::NotText:
        return cause.empty() ? "it is not text (neither UTF-8 nor GBK)" : cause;
    case ArticleProblem::Unwritable:
        return "its report cannot be written" + (cause.empty() ? std::string() : ": " + cause);
    case ArticleProblem::Unsupported:
        return cause.empty() ? "it is not a kind of file that is read (.txt, .md, .docx, .pdf)" : cause;
    case ArticleProblem::Damaged:
        return "it is damaged" + (cause.empty() ? std::string() : ": " + cause);
    case ArticleProblem::Encrypted:
        return cause.empty() ? "it is protected by a password" : cause;
    case ArticleProblem::Scanned:
        return "it is a scanned PDF without a text layer; recognise its text first";
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}

std::string articleProblemNote(ArticleProblem problem, const std::string& cause) {
    // For Unreadable the system's words stand alone, without "it cannot be read" before them.
    if (problem == ArticleProblem::Unreadable) {
        return cause;
    }
    if (cause.empty() && (problem == ArticleProblem::Empty || problem == ArticleProblem::NotText)) {
        return {};
    }
    return articleProblemWords(problem, cause);
}

ArticleReading articleOfBlocks(const std::vector<ArticleBlock>& blocks) {
    ArticleReading reading;
    std::string article;
    for (const ArticleBlock& block : blocks) {
        const GbkText text = utf8ToGbk(block.text);
        if (text.empty()) {
            continue;
        }
        // One newline between blocks and none before the first keeps spans aligned: blocks "Title"
        // and "Text" give "Title\nText", with the second block starting at offset 6.
        if (!article.empty()) {
            article += '\n';
        }
        // Offsets and lengths count GBK bytes of `article`, not UTF-8 bytes of the blocks.
        const TextSpan span{article.size(), text.size()};
        if (block.kind == ArticleBlock::Kind::Quotation) {
            reading.quotations.push_back(span);
        } else if (block.kind == ArticleBlock::Kind::Heading) {
            reading.headings.push_back(span);
        }
        article += text;
    }
    reading.article = std::move(article);
    return reading;
}
