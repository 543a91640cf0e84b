#include "text/article_map.h"

#include "text/article.h"

namespace {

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
    auto isControl = [&](int byte) {
        return static_cast<unsigned char>(prepared[static_cast<std::size_t>(byte)]) < 0x20;
    };
    int from = offset;
    int to = offset + length; // one past the last byte
    while (from < to && isControl(from))
        ++from;
    while (to > from && isControl(to - 1))
        --to;
    if (from >= to)
        return {};
    return {charIndex[static_cast<std::size_t>(from)], charIndex[static_cast<std::size_t>(to - 1)] + 1};
}
