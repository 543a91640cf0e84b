#pragma once
// Where the prepared article comes from: preparation (article.h) drops the ASCII text and the white
// space around the article, so a place in the prepared text is not a place in the article. These
// pure functions lead back from the prepared text and its segments to the article's characters.

#include "text/gbk_text.h"

#include <vector>

// For each byte of prepareArticle(article), the 0-based index of the article character it was taken
// from, counting characters as the text model does (a byte of 0x80 or more starts a two-byte
// character, any other byte is a character of its own). Both bytes of a two-byte character map to
// the same index.
std::vector<int> preparedCharIndex(const GbkText& article);

// The byte offset of each piece in the prepared text, found in order: each piece is looked for at or
// after the end of the previous one found, so that pieces cut from the text in order (the segments)
// find their own places even when their texts repeat. -1 for a piece that is empty or not found.
std::vector<int> locatePieces(const GbkText& prepared, const TextList& pieces);

// A passage of the article: characters [first, end) by the indices of preparedCharIndex.
struct CharSpan {
    int first = 0;
    int end = 0;
    bool empty() const { return end <= first; }
};

// The article characters that bytes [offset, offset + length) of the prepared text came from: from
// the first to the last character that is not blank (the line breaks and tabs that preparation
// keeps, and the full-width space of an indent), with everything between them. Empty when there is no such character or
// the bytes lie outside the map.
CharSpan articleSpan(const GbkText& prepared, const std::vector<int>& charIndex, int offset, int length);
