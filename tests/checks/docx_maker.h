#pragma once
// Word documents made in a test: a zip package of the given parts (name -> XML), as Word writes
// one, built with libzip; and the XML of a document body around given paragraphs.

#include "test_support.h"

#include <zip.h>

#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>

namespace docxtest {

inline const char* const WordNamespaces =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"";

// word/document.xml with `body` inside w:body.
inline std::string documentXml(const std::string& body) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document ") +
           WordNamespaces + "><w:body>" + body + "<w:sectPr/></w:body></w:document>";
}

// A paragraph of one run; `style` is its w:pStyle (none when empty).
inline std::string paragraph(const std::string& text, const std::string& style = {}) {
    const std::string properties = style.empty() ? "" : "<w:pPr><w:pStyle w:val=\"" + style + "\"/></w:pPr>";
    return "<w:p>" + properties + "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

// The bytes of a .docx holding `parts`; [Content_Types].xml and _rels/.rels are added unless given.
inline std::string makeDocx(std::map<std::string, std::string> parts) {
    parts.try_emplace("[Content_Types].xml",
                      "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                      "content-types\"><Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>");
    parts.try_emplace("_rels/.rels",
                      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                      "relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
                      "officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
                      "</Relationships>");
    testsupport::ScratchDir dir;
    const std::string path = dir.file("made.docx");
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) {
        throw std::runtime_error("cannot make a zip");
    }
    for (const auto& [name, content] : parts) {
        zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
        if (!source || zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(zip);
            throw std::runtime_error("cannot add " + name);
        }
    }
    if (zip_close(zip) != 0) {
        zip_discard(zip);
        throw std::runtime_error("cannot write the zip");
    }
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace docxtest
