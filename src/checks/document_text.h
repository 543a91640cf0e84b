#pragma once
// The readers of the structured article formats, each over a file's bytes in memory: a Word
// document (.docx, with libzip and libxml2), a PDF (poppler) and Markdown (cmark). Each gives the
// paragraphs a reader of the document sees, in reading order, or the problem that kept it from
// them. Thread-safe; never throws.

#include "checks/article_reading.h"

#include <string>
#include <string_view>

// The body of a .docx: paragraphs, headings and table cells in order, with the text of inserted
// revisions and without deleted ones, field codes, headers, footers, footnotes and comments.
BlockReading docxBlocks(std::string_view bytes);

// The text layer of a PDF in reading order, the lines of a paragraph joined (a word broken by a
// hyphen at a line's end made whole again) and page numbers left out. Scanned when no page has
// text; Encrypted when it needs a password to be opened.
BlockReading pdfBlocks(std::string_view bytes);

// A web page's article: its title (a WeChat article's #activity-name, else the page's title without
// the site's name), then the main text (a WeChat article's #js_content, else the element whose
// paragraphs score best, with its sibling paragraphs) without navigation, ads, comments, related
// links or scripts; block quotations marked. The page's encoding is its meta tag's, else UTF-8 when
// valid, else GB18030.
BlockReading htmlBlocks(std::string_view bytes);

// The text that a reader of the rendered Markdown sees: no markup, links as their words, pictures
// and code blocks left out, block quotations marked. A front matter between "---" lines at the
// start is left out.
BlockReading markdownBlocks(std::string_view utf8);

// Appends a wrapped line to the paragraph it continues: without a space between Chinese characters,
// with one between words of other scripts. The line's outer white space goes.
void appendWrappedLine(std::string& paragraph, std::string_view line);

// The paragraphs of a page's text as a PDF's text layer gives it (lines separated by "\n", blocks
// by an empty line): the lines of a paragraph joined, without a space between Chinese characters
// and with one between words of other scripts; a hyphen at a line's end between two letters goes.
// A paragraph ends at an empty line and after a line clearly shorter than the page's full lines;
// lines of a page number alone are left out.
std::vector<std::string> joinPdfLines(std::string_view pageText);
