// Articles as people keep them: text files in their encodings, Markdown, Word documents made here
// with libzip, the small PDFs of tests/data/articles (made by make_pdfs.py there), and the files
// that are not read, each with its own problem.

#include "docx_maker.h"

#include "checks/article_reading.h"
#include "checks/document_text.h"
#include "text/codepage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace {

using namespace docxtest;

std::string dataFile(const std::string& name) {
    // Read in binary mode so that the PDF and other test bytes reach readArticleBytes unchanged.
    std::ifstream in(std::string(TEST_DATA_DIR) + "/articles/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The article as UTF-8, for readable expectations.
std::string utf8Of(const ArticleReading& reading) {
    // The reading keeps its article as GBK bytes, which is why the tests compare it with utf8ToGbk
    // of their text.
    return gbkToUtf8(reading.article);
}

std::string spanText(const ArticleReading& reading, const TextSpan& span) {
    // A span's start and length count bytes of the GBK article, so the cut is made before
    // converting; cutting the UTF-8 text would land on the wrong characters.
    return gbkToUtf8(reading.article.substr(span.start, span.length));
}

// Six byte forms of one text must all read as the same GBK article with no problem, including
// UTF-16 with an odd last byte, which is still accepted rather than rejected.
TEST(ArticleText, EveryEncodingGivesTheSameArticle) {
    const std::string utf8 = "春天来了\n小草绿了";
    const std::string utf16le = "\xFF\xFE" + convertStrict(utf8, "UTF-8", "UTF-16LE");
    const std::string utf16be = "\xFE\xFF" + convertStrict(utf8, "UTF-8", "UTF-16BE");
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"UTF-8", utf8},
        {"UTF-8 with a byte order mark", "\xEF\xBB\xBF" + utf8},
        {"GBK", utf8ToGbk(utf8)},
        {"UTF-16 little-endian with its mark", utf16le},
        {"UTF-16 big-endian with its mark", utf16be},
        {"UTF-16 cut in its last character", utf16le + "\x41"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ArticleReading reading = readArticleBytes(c.bytes, "a.txt");
        EXPECT_EQ(reading.problem, ArticleProblem::None);
        EXPECT_EQ(reading.article, utf8ToGbk(utf8));
    }
}

TEST(ArticleText, FilesThatAreNotReadSayWhy) {
    const std::string ole = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(64, '\0');
    const std::string encryptedOffice = ole + std::string("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
    const std::string wholeDocx = makeDocx({{"word/document.xml", documentXml(paragraph("正文"))}});
    struct Case {
        const char* name;
        std::string file;
        std::string bytes;
        ArticleProblem problem;
        const char* words; // part of articleProblemWords
    } cases[] = {
        {"an old Word document", "稿件.doc", ole, ArticleProblem::Unsupported, ".doc"},
        {"a WPS document", "稿件.wps", ole, ArticleProblem::Unsupported, ".wps"},
        {"a .doc named .docx", "稿件.docx", ole, ArticleProblem::Unsupported, "save it as .docx"},
        {"a .docx with a password", "稿件.docx", encryptedOffice, ArticleProblem::Encrypted, "password"},
        {"a .docx cut short", "稿件.docx", wholeDocx.substr(0, wholeDocx.size() / 2), ArticleProblem::Damaged,
         "damaged"},
        {"a zip without a document", "稿件.docx", makeDocx({{"other.xml", "<a/>"}}), ArticleProblem::Damaged,
         "document part"},
        {"a document part that is not XML", "稿件.docx", makeDocx({{"word/document.xml", "<w:document"}}),
         ArticleProblem::Damaged, "damaged"},
        {"a picture by its ending", "扫描.jpg", "\xFF\xD8\xFF\xE0 JFIF", ArticleProblem::Unsupported, "picture"},
        {"a picture named .txt", "a.txt", "\x89PNG\r\n\x1A\n", ArticleProblem::Unsupported, "picture"},
        {"a zip named .txt", "a.txt", "PK\x03\x04 rest", ArticleProblem::Unsupported, "zip"},
        {"a PDF that is not one", "a.pdf", "%PDF-1.4 nothing else", ArticleProblem::Damaged, "damaged"},
        {"a scanned PDF", "scan.pdf", dataFile("scanned.pdf"), ArticleProblem::Scanned, "scanned"},
        {"a PDF with a password", "locked.pdf", dataFile("locked.pdf"), ArticleProblem::Encrypted, "password"},
        {"an empty file", "a.docx", "", ArticleProblem::Empty, "no text"},
        {"a binary file", "a.txt", std::string("\x7F" "ELF\0\x01", 6), ArticleProblem::NotText, "not text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ArticleReading reading = readArticleBytes(c.bytes, c.file);
        EXPECT_EQ(reading.problem, c.problem);
        // No failing case leaves any partly read text behind.
        EXPECT_TRUE(reading.article.empty());
        // Only a fragment is checked, so the wording around it can change without breaking the
        // test.
        EXPECT_NE(articleProblemWords(reading.problem, reading.cause).find(c.words), std::string::npos)
            << articleProblemWords(reading.problem, reading.cause);
    }
}

TEST(ArticleText, UnreadableFileNamesTheSystemsCause) {
    // The path does not exist, so the problem is Unreadable and the cause carries the system's own
    // message after the fixed words.
    const ArticleReading reading = readArticleFile("/nonexistent/稿件.docx");
    EXPECT_EQ(reading.problem, ArticleProblem::Unreadable);
    EXPECT_EQ(articleProblemWords(reading.problem, reading.cause), "it cannot be read: No such file or directory");
}

// The ending decides case-insensitively (.DOCX), but a PDF signature wins over a .txt name; a name
// with no known ending, and "-", read as plain text.
TEST(ArticleText, FormatByNameAndSignature) {
    EXPECT_EQ(articleFormatOf("a/稿件.DOCX", ""), ArticleFormat::Docx);
    EXPECT_EQ(articleFormatOf("notes.md", "# x"), ArticleFormat::Markdown);
    EXPECT_EQ(articleFormatOf("notes.txt", "%PDF-1.5"), ArticleFormat::Pdf);
    EXPECT_EQ(articleFormatOf("README", "text"), ArticleFormat::Text);
    EXPECT_EQ(articleFormatOf("-", ""), ArticleFormat::Text);
    for (const char* name : {"a.txt", "b.MD", "c.docx", "d.pdf", "e.doc", "f.wps", "g.markdown", "h.html", "i.htm"}) {
        EXPECT_TRUE(isArticleFileName(name)) << name;
    }
    // A bare "txt" with no dot and a backup name ending in "~" are not articles, nor are pictures
    // or the summary CSV.
    for (const char* name : {"a.jpg", "b.png", "summary.csv", "txt", "a.txt~"}) {
        EXPECT_FALSE(isArticleFileName(name)) << name;
    }
}

// ---- Word documents --------------------------------------------------------------------------------

TEST(WordDocument, BodyInOrderWithoutWhatAReaderDoesNotSee) {
    // The body mixes what a reader sees with what they do not: deleted text, a field's
    // instruction, a comment reference, and a drawing whose text appears in both its choice and
    // its fallback.
    const std::string body =
        paragraph("春天的故事", "1") +
        "<w:p><w:r><w:t xml:space=\"preserve\">第一段，</w:t></w:r>"
        "<w:del w:id=\"1\"><w:r><w:delText>删去的话</w:delText></w:r></w:del>"
        "<w:ins w:id=\"2\"><w:r><w:t>补上的话</w:t></w:r></w:ins>"
        "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> PAGE </w:instrText></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>三</w:t></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>"
        "<w:r><w:commentReference w:id=\"0\"/></w:r><w:r><w:t>。</w:t></w:r></w:p>"
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>甲格</w:t></w:r></w:p></w:tc>"
        "<w:tc><w:p><w:r><w:t>乙格</w:t></w:r></w:p></w:tc></w:tr>"
        "<w:tr><w:tc><w:p><w:r><w:t>丙格</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
        "<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:t>图中字</w:t></mc:Choice>"
        "<mc:Fallback><w:t>图中字</w:t></mc:Fallback></mc:AlternateContent></w:r></w:p>"
        "<w:p><w:r><w:t>一行</w:t><w:br/><w:t>二行</w:t><w:tab/><w:t>末</w:t></w:r></w:p>"
        "<w:p/>" +
        paragraph("引文一段。", "a5") + paragraph("小标题", "TitleLike") +
        "<w:p><w:pPr><w:outlineLvl w:val=\"1\"/></w:pPr><w:r><w:t>提纲标题</w:t></w:r></w:p>"
        "<w:sdt><w:sdtContent>" +
        paragraph("控件里的字") + "</w:sdtContent></w:sdt>";
    // Styles are matched by their names, not their ids: id "1" is named heading 1, "a5" is named
    // Quote, and "TitleLike" counts as a heading only through basedOn "1".
    const std::string styles =
        "<?xml version=\"1.0\"?><w:styles " + std::string(WordNamespaces) +
        "><w:style w:type=\"paragraph\" w:styleId=\"1\"><w:name w:val=\"heading 1\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"a5\"><w:name w:val=\"Quote\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"TitleLike\"><w:name w:val=\"My Title\"/>"
        "<w:basedOn w:val=\"1\"/></w:style></w:styles>";
    // Header, footer and comment parts are in the package so that the test shows their text stays
    // out of the article.
    const std::string docx = makeDocx({
        {"word/document.xml", documentXml(body)},
        {"word/styles.xml", styles},
        {"word/header1.xml", "<w:hdr " + std::string(WordNamespaces) + ">" + paragraph("页眉") + "</w:hdr>"},
        {"word/footer1.xml", "<w:ftr " + std::string(WordNamespaces) + ">" + paragraph("页脚") + "</w:ftr>"},
        {"word/comments.xml",
         "<w:comments " + std::string(WordNamespaces) + "><w:comment w:id=\"0\">" + paragraph("批注") +
             "</w:comment></w:comments>"},
    });
    const ArticleReading reading = readArticleBytes(docx, "稿件.docx");
    ASSERT_EQ(reading.problem, ArticleProblem::None) << reading.cause;
    // The expected text keeps the inserted words and the field's shown result "三", gives each
    // table cell its own line, keeps the drawing text once, turns w:br into a newline and w:tab
    // into a tab, and adds no line for the empty paragraph.
    EXPECT_EQ(utf8Of(reading), "春天的故事\n第一段，补上的话三。\n甲格\n乙格\n丙格\n图中字\n一行\n二行\t末\n"
                               "引文一段。\n小标题\n提纲标题\n控件里的字");
    ASSERT_EQ(reading.quotations.size(), 1u);
    EXPECT_EQ(spanText(reading, reading.quotations[0]), "引文一段。");
    // Three headings: one by its style's name, one by a style based on a heading style, and one by
    // its outline level alone.
    ASSERT_EQ(reading.headings.size(), 3u);
    EXPECT_EQ(spanText(reading, reading.headings[0]), "春天的故事");
    EXPECT_EQ(spanText(reading, reading.headings[1]), "小标题"); // a style based on a heading
    EXPECT_EQ(spanText(reading, reading.headings[2]), "提纲标题");
}

TEST(WordDocument, MainPartFoundThroughTheRelationships) {
    // The main part is named document2.xml, so it can be found only by following the
    // officeDocument relationship in _rels/.rels.
    const std::string docx = makeDocx({
        {"_rels/.rels",
         "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
         "relationships\"><Relationship Id=\"r\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
         "relationships/officeDocument\" Target=\"/word/document2.xml\"/></Relationships>"},
        {"word/document2.xml", documentXml(paragraph("另一个名字的正文"))},
    });
    EXPECT_EQ(utf8Of(readArticleBytes(docx, "a.docx")), "另一个名字的正文");
}

// ---- Markdown ------------------------------------------------------------------------------------

TEST(Markdown, TheTextAReaderSees) {
    // Each case is one Markdown source and the plain text a reader would see in it, compared as
    // UTF-8.
    struct Case {
        const char* name;
        const char* markdown;
        const char* article;
    } cases[] = {
        {"heading and paragraph", "# 标题\n\n正文。\n", "标题\n正文。"},
        {"setext heading", "标题\n===\n\n正文。", "标题\n正文。"},
        {"emphasis and a link's words", "这是**重要**的[一篇文章](https://example.com/a)。", "这是重要的一篇文章。"},
        {"wrapped Chinese lines join without a space", "第一行\n第二行", "第一行第二行"},
        {"wrapped words keep a space", "one\ntwo", "one two"},
        {"a hard break stays", "第一行  \n第二行", "第一行\n第二行"},
        {"inline code stays, a code block goes", "用`grep`查找\n\n```\n代码块\n```\n\n    缩进代码\n\n结尾",
         "用grep查找\n结尾"},
        {"pictures and HTML go", "前![图片说明](a.png)后<span>中</span>\n\n<div>块</div>\n\n完", "前后中\n完"},
        {"list items", "- 第一项\n- 第二项\n\n1. 编号项", "第一项\n第二项\n编号项"},
        {"front matter", "---\ntitle: 标题\ndate: 2020\n---\n正文", "正文"},
        {"a thematic break alone is not front matter", "---\n\n正文", "正文"},
        {"escaped markup", "\\*星号\\*", "*星号*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ArticleReading reading = readArticleBytes(c.markdown, "a.md");
        ASSERT_EQ(reading.problem, ArticleProblem::None);
        EXPECT_EQ(utf8Of(reading), c.article);
    }
}

TEST(Markdown, BlockQuotationsAndHeadingsMarkedInGbkText) {
    // The source is given as GBK, so the Markdown is read in that encoding and its spans must
    // still land on the right bytes.
    const ArticleReading reading = readArticleBytes(utf8ToGbk("## 小标题\n\n> 引用的\n> 一段话。\n\n正文。"), "a.md");
    ASSERT_EQ(reading.problem, ArticleProblem::None);
    EXPECT_EQ(utf8Of(reading), "小标题\n引用的一段话。\n正文。");
    ASSERT_EQ(reading.quotations.size(), 1u);
    EXPECT_EQ(spanText(reading, reading.quotations[0]), "引用的一段话。");
    ASSERT_EQ(reading.headings.size(), 1u);
    // "小标题" is 3 characters of 2 GBK bytes each, so the heading span is start 0, length 6.
    EXPECT_EQ(reading.headings[0], (TextSpan{0, 6}));
}

// ---- Web pages -----------------------------------------------------------------------------------

TEST(WebPage, MainTextWithoutThePagesFurniture) {
    // Each page mixes the article with navigation, related links, reader comments, scripts and
    // footers, and only the article's title and paragraphs should remain.
    struct Case {
        const char* name;
        std::string page;
        const char* article;
    } cases[] = {
        {"a news page",
         "<html><head><meta charset=\"utf-8\"><title>春天来了 - 某某新闻网</title></head><body>"
         "<div class=\"nav\"><a href=\"/\">首页</a> <a href=\"/n\">新闻</a></div>"
         "<div id=\"main\"><h1>春天来了</h1>"
         "<p>小城的春天来得很早，三月初河边的柳树就已经发芽了，孩子们在岸边放风筝。</p>"
         "<p>老人们坐在石凳上晒太阳，说起当年的事情，一讲就是一个下午，谁也不着急回家。</p>"
         "<blockquote>春眠不觉晓，处处闻啼鸟。</blockquote>"
         "<ul class=\"list\"><li><a href=\"/a\">相关新闻一则很长的标题</a></li><li><a href=\"/b\">相关新闻二则很长的标题</a></li></ul>"
         "</div><div class=\"comment\"><p>网友评论：写得真好，我也想去看看春天的小城。</p></div>"
         "<script>var x = '不是正文';</script><div class=\"footer\">版权所有</div></body></html>",
         "春天来了\n"
         "小城的春天来得很早，三月初河边的柳树就已经发芽了，孩子们在岸边放风筝。\n"
         "老人们坐在石凳上晒太阳，说起当年的事情，一讲就是一个下午，谁也不着急回家。\n"
         "春眠不觉晓，处处闻啼鸟。"},
        {"a WeChat article",
         "<html><head><title></title></head><body><h1 id=\"activity-name\"> 公众号的文章 </h1>"
         "<div id=\"js_content\" style=\"visibility: hidden;\"><p>第一段正文。</p><p><span>第二段</span>正文。</p></div>"
         "<div class=\"rich_media_tool\"><p>阅读 10万+，赞，在看，写留言，很多很多的字放在这里凑数。</p></div></body></html>",
         "公众号的文章\n第一段正文。\n第二段正文。"},
        {"a GB2312 page", utf8ToGbk("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
                                    "<title>国标页面</title></head><body><td><p>这是一段国标编码的正文，写得比较长，"
                                    "有逗号，也有句号。</p></td></body></html>"),
         "国标页面\n这是一段国标编码的正文，写得比较长，有逗号，也有句号。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ArticleReading reading = readArticleBytes(c.page, "page.html");
        ASSERT_EQ(reading.problem, ArticleProblem::None) << reading.cause;
        EXPECT_EQ(utf8Of(reading), c.article);
    }
    // Read again under a .htm name to check the blockquote's span, which is the only quotation
    // marked.
    const ArticleReading news = readArticleBytes(cases[0].page, "page.htm");
    ASSERT_EQ(news.quotations.size(), 1u);
    EXPECT_EQ(spanText(news, news.quotations[0]), "春眠不觉晓，处处闻啼鸟。");
}

// ---- PDF ------------------------------------------------------------------------------------------

TEST(Pdf, TextLayerInParagraphs) {
    // The third paragraph runs across a page break in the PDF and comes out as one paragraph.
    const ArticleReading reading = readArticleBytes(dataFile("article.pdf"), "article.pdf");
    ASSERT_EQ(reading.problem, ArticleProblem::None) << reading.cause;
    EXPECT_EQ(utf8Of(reading), "春天的故事\n"
                               "小城的春天来得很早，三月初河边的柳树就已经发芽了，孩子们在岸边放风筝，老人们坐在石凳上晒太阳。\n"
                               "这是第二段，只有一行。\n"
                               "The spring document is short.\n"
                               "第三段从这一页开始，一直写到下一页的开头才结束，中间没有空行也没有句号断开它。");
}

// joinPdfLines works on the text of one page, and each case lists the paragraphs it should give.
TEST(Pdf, LinesJoinedIntoParagraphs) {
    struct Case {
        const char* name;
        const char* page;
        std::vector<std::string> paragraphs;
    } cases[] = {
        {"full lines join, a short one ends",
         "一二三四五六七八九十\n一二三四五六七八九十\n一二三。\n一二三四五六七八九十\n完。",
         {"一二三四五六七八九十一二三四五六七八九十一二三。", "一二三四五六七八九十完。"}},
        {"an empty line ends a paragraph", "一二三四五\n\n六七八九十", {"一二三四五", "六七八九十"}},
        {"a hyphen between letters goes", "a long line that ends in hyphen-\nated words and goes on here",
         {"a long line that ends in hyphenated words and goes on here"}},
        {"a dash before a capital stays", "a long line that ends in well-\nKnown words and goes on here",
         {"a long line that ends in well- Known words and goes on here"}},
        {"page numbers go", "一二三四五\n- 3 -\n第 4 页\n12\n六七八九十", {"一二三四五六七八九十"}},
        {"words of two lines keep a space", "first line of words here\nsecond line of words", {"first line of words here second line of words"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(joinPdfLines(c.page), c.paragraphs);
    }
}

} // namespace

// ---- Real pages --------------------------------------------------------------------------------

namespace {

// The letters and digits of a UTF-8 text as code points, full-width forms as their ASCII ones, so
// that an extraction and a body cut out by hand compare whatever their spacing and punctuation.
std::u32string readable(std::string_view utf8) {
    std::u32string out;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        // The lead byte gives the sequence length; for example "中" is E4 B8 AD, so the length is
        // 3, c starts at 0x4, becomes 0x138, then 0x4E2D.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = lead < 0x80 ? lead : lead < 0xE0 ? lead & 0x1F : lead < 0xF0 ? lead & 0x0F : lead & 0x07;
        // The at + i bound keeps a sequence cut off at the end of the string from reading past it.
        for (std::size_t i = 1; i < length && at + i < utf8.size(); ++i) {
            c = (c << 6) | (static_cast<unsigned char>(utf8[at + i]) & 0x3F);
        }
        at += length;
        // Full-width forms U+FF01 to U+FF5E move down by 0xFEE0 to ASCII 0x21 to 0x7E; for example
        // U+FF21 becomes 0x41, "A".
        if (c >= 0xFF01 && c <= 0xFF5E) {
            c -= 0xFEE0;
        }
        const bool ascii = c < 0x80 && std::isalnum(static_cast<int>(c));
        // The CJK Extension A and Unified Ideograph blocks and the Compatibility Ideographs;
        // punctuation and spacing are dropped so they cannot affect the comparison.
        const bool han = (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF);
        if (ascii || han) {
            out += c;
        }
    }
    return out;
}

// The length of the longest common subsequence, a bit-parallel row at a time.
std::size_t commonLength(const std::u32string& a, const std::u32string& b) {
    // Each character of a gets a bit mask of the positions where it occurs in a, with 64 positions
    // per word; an empty a has no words, and the result is 0.
    const std::size_t words = (a.size() + 63) / 64;
    std::map<char32_t, std::vector<std::uint64_t>> match;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto& bits = match[a[i]];
        bits.resize(words);
        bits[i / 64] |= std::uint64_t{1} << (i % 64);
    }
    // Bit i of row is 1 while position i of a is not yet used in the best match; each character of
    // b updates the whole row at once.
    std::vector<std::uint64_t> row(words, ~std::uint64_t{0});
    const std::vector<std::uint64_t> none(words, 0);
    for (const char32_t c : b) {
        const auto found = match.find(c);
        const std::vector<std::uint64_t>& m = found == match.end() ? none : found->second;
        std::uint64_t carry = 0;
        for (std::size_t w = 0; w < words; ++w) {
            // u is a subset of row's bits, so row - u is just row with u cleared and never borrows
            // from the next word; only the addition needs a carry.
            const std::uint64_t u = row[w] & m[w];
            const std::uint64_t sum = row[w] + u + carry;
            // The sum wrapped if it came out below row, or equal to row with a carry in, which
            // happens only when u is all ones and the carry is 1.
            carry = (sum < row[w] || (carry && sum == row[w])) ? 1 : 0;
            row[w] = sum | (row[w] - u);
        }
    }
    // Only the first a.size() bits are counted; for a = "ab" and b = "b", the row ends with bit 0
    // set and bit 1 clear, giving a length of 1.
    std::size_t zeros = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        zeros += (row[i / 64] >> (i % 64) & 1) == 0 ? 1 : 0;
    }
    return zeros;
}

} // namespace

// The main text of real Chinese pages against the body a person cut out of each: the share of the
// bodies' characters held, and the share of the extractions that is other text, over all pages.
// The figures per page go to the output, to look at a page before trusting a low one.
TEST(WebPage, RealPagesAgainstTheirBodies) {
    const std::filesystem::path folder = ARTICLE_PAGES_DIR;
    // The real pages are optional, and without their folder the test is skipped rather than
    // failed.
    if (!std::filesystem::is_directory(folder / "pages")) {
        GTEST_SKIP() << "no article pages at " << folder;
    }
    std::size_t bodyChars = 0;
    std::size_t held = 0;
    std::size_t extracted = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "pages")) {
        std::ifstream page(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(page), std::istreambuf_iterator<char>()};
        // The hand-cut body is found by the page's file name stem with .txt in the bodies folder.
        std::ifstream bodyFile(folder / "bodies" / (entry.path().stem().string() + ".txt"), std::ios::binary);
        const std::string bodyText{std::istreambuf_iterator<char>(bodyFile), std::istreambuf_iterator<char>()};
        const std::u32string body = readable(bodyText);
        const std::u32string text = readable(utf8Of(readArticleBytes(bytes, entry.path().string())));
        const std::size_t common = commonLength(body, text);
        // Held is the share of the body's characters found in order in the extraction; other is
        // the share of the extraction that matched nothing. An empty body counts as fully held,
        // and an empty extraction as having no other text.
        std::printf("%-45s held %.3f other %.3f\n", entry.path().filename().c_str(),
                    body.empty() ? 1.0 : static_cast<double>(common) / static_cast<double>(body.size()),
                    text.empty() ? 0.0 : static_cast<double>(text.size() - common) / static_cast<double>(text.size()));
        bodyChars += body.size();
        held += common;
        extracted += text.size();
    }
    // Totals are summed over characters rather than averaged per page, so long pages weigh more.
    const double heldShare = static_cast<double>(held) / static_cast<double>(bodyChars);
    const double otherShare = static_cast<double>(extracted - held) / static_cast<double>(extracted);
    std::printf("all pages: held %.4f other %.4f\n", heldShare, otherShare);
    // What the reading reaches today, kept from falling back; the aim is 0.95 held, 0.10 other.
    EXPECT_GE(heldShare, 0.89);
    EXPECT_LE(otherShare, 0.10);
}
