#pragma once
// Articles as people keep them: text files, Markdown, Word documents (.docx) and PDFs, read into
// the text that a check looks at. The command line, its batches, the library and the windows all
// read articles here, so that a file gives the same article wherever it is checked. Never throws.

#include "checks/article_files.h"
#include "checks/batch_record.h"
#include "text/gbk_text.h"
#include "text/set_aside.h"

#include <cstddef>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

enum class ArticleFormat { Text, Markdown, Docx, Pdf, Html };

// One paragraph of a structured article (UTF-8, without line breaks at its ends).
struct ArticleBlock {
    enum class Kind { Paragraph, Heading, Quotation };
    std::string text;
    Kind kind = Kind::Paragraph;
};

// What one format's reader makes of a file: its paragraphs in reading order, or why there are none
// (`problem`, with `cause` in plain words where the problem's name does not say it all).
struct BlockReading {
    std::vector<ArticleBlock> blocks;
    ArticleProblem problem = ArticleProblem::None;
    std::string cause;
};

struct ArticleReading {
    GbkText article; // the article as it is checked, title first
    ArticleProblem problem = ArticleProblem::None;
    std::string cause;                // plain words on the problem, where its name does not say it all
    std::vector<TextSpan> quotations; // block quotations of the document, in `article`
    std::vector<TextSpan> headings;   // headings of the document, in `article`
};

// The format a file is read as: by its name's ending (.md, .markdown, .docx, .pdf, .html, .htm; any other,
// text), except that a file's own signature wins (a PDF named .txt is still a PDF).
ArticleFormat articleFormatOf(std::string_view name, std::string_view bytes);

// Whether a file's name says it is an article that the batch takes from a folder: the formats read
// here, and the old Word and WPS documents (which are then named as not read).
bool isArticleFileName(std::string_view name);

// The article in a file's bytes; `name` (a path or a file name) picks the format. A text file is
// read as `encoding` says (Auto: a UTF-16 byte order mark, else UTF-8 when valid, else GBK).
ArticleReading readArticleBytes(std::string_view bytes, std::string_view name,
                                InputEncoding encoding = InputEncoding::Auto);

// The article in a file; Unreadable with the system's words in `cause` when it cannot be read. An
// http:// or https:// address is read as readArticleAddress reads it.
ArticleReading readArticleFile(const std::string& path, InputEncoding encoding = InputEncoding::Auto);

// Whether an operand is a web address (http:// or https://) rather than a file.
bool isArticleAddress(std::string_view operand);

// The article of a web page: fetched as the simple page fetch fetches (the system's proxy settings,
// its time-out and size cap), then read by its type (a web page's main text, a PDF, text).
// Unreadable with the network's or the server's words when there is no page; Empty when the page
// holds no article.
ArticleReading readArticleAddress(const std::string& address, std::stop_token stop = {});

// Why an article was not read, in plain words: "it is an old Word document (.doc); save it as
// .docx", ... Empty for None.
std::string articleProblemWords(ArticleProblem problem, const std::string& cause);

// What a line naming the problem adds to its name ("unsupported (it is a picture)"): the system's
// words for Unreadable, nothing for an empty file or one that is not text when the name says it all,
// else articleProblemWords.
std::string articleProblemNote(ArticleProblem problem, const std::string& cause);

// The paragraphs joined into one article, a line each, with the stretches of its block quotations
// and headings.
ArticleReading articleOfBlocks(const std::vector<ArticleBlock>& blocks);
