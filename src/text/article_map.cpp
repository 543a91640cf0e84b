#include "text/article_map.h"

#include "text/article.h"

namespace {

constexpr std::string_view FullWidthSpace = "\xA1\xA1"; // U+3000 in code page 936

bool isAsciiWhite(unsigned char c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

} // namespace

// The same walk as trimArticle and keepNonAscii, keeping the character index beside each byte.
std::vector<int> preparedCharIndex(const GbkText& article) {
    std::size_t first = 0;
    while (first < article.size() && isAsciiWhite(static_cast<unsigned char>(article[first])))
        ++first;
    std::size_t last = article.size();
    while (last > first && isAsciiWhite(static_cast<unsigned char>(article[last - 1])))
        --last;

    std::vector<int> index;
    index.reserve(last - first);
    // The characters before the trimmed span are white space, one byte each.
    int character = static_cast<int>(first);
    std::size_t i = first;
    while (i < last) {
        const auto c = static_cast<unsigned char>(article[i]);
        if (c >= 0x80) {
            if (last - i < 2)
                break; // an incomplete final character is dropped by preparation
            index.push_back(character);
            index.push_back(character);
            i += 2;
        } else {
            if (c < 0x20)
                index.push_back(character);
            ++i;
        }
        ++character;
    }
    return index;
}

std::vector<int> locatePieces(const GbkText& prepared, const TextList& pieces) {
    std::vector<int> offsets;
    offsets.reserve(pieces.size());
    std::size_t from = 0;
    for (const GbkText& piece : pieces) {
        const std::size_t at = piece.empty() ? GbkText::npos : prepared.find(piece, from);
        if (at == GbkText::npos) {
            offsets.push_back(-1);
            continue;
        }
        offsets.push_back(static_cast<int>(at));
        from = at + piece.size();
    }
    return offsets;
}

CharSpan articleSpan(const GbkText& prepared, const std::vector<int>& charIndex, int offset, int length) {
    if (offset < 0 || length <= 0 ||
        static_cast<std::size_t>(offset) + static_cast<std::size_t>(length) > charIndex.size() ||
        charIndex.size() > prepared.size())
        return {};
    // Walks the characters of the bytes, keeping the first and the last that is not blank.
    const auto end = static_cast<std::size_t>(offset + length);
    std::size_t first = end;
    std::size_t last = end;
    for (std::size_t i = static_cast<std::size_t>(offset); i < end;) {
        const auto c = static_cast<unsigned char>(prepared[i]);
        const std::size_t n = c >= 0x80 && i + 1 < end ? 2 : 1;
        const bool blank = c < 0x20 || prepared.compare(i, n, FullWidthSpace) == 0;
        if (!blank) {
            if (first == end)
                first = i;
            last = i;
        }
        i += n;
    }
    if (first == end)
        return {};
    return {charIndex[first], charIndex[last] + 1};
}
