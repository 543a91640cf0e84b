/*
 * Builds the entries the library adds and turns the candidates a store has read into ranked hits.
 * libraryEntry prepares an article's raw text, hashes it and takes its first non-blank line as the
 * title. libraryHits and libraryRewordings convert each candidate body back to GbkText, compare it
 * with the segment, and keep only the candidates that match. They rank those, cut the list at
 * LibraryHitLimit, and build each snippet from the half-width body. openLibrary picks the store
 * from the location's prefix, and the fault functions map each LibraryFault to a key and to the
 * user's words.
 */
#include "library/library_common.h"

#include "text/article.h"
#include "text/codepage.h"
#include "text/reworded_passage.h"
#include "text/shared_passages.h"

#include <algorithm>
#include <cstdio>
#include <set>

std::string_view libraryFaultKey(LibraryFault fault) {
    switch (fault) {
    case LibraryFault::None: return "";
    case LibraryFault::NotADatabase: return "not-a-database";
    case LibraryFault::Corrupt: return "corrupt";
    case LibraryFault::NewerSchema: return "newer-schema";
    case LibraryFault::ReadOnlyFolder: return "read-only";
    case LibraryFault::CannotOpen: return "cannot-open";
    case LibraryFault::Busy: return "busy";
    case LibraryFault::DiskFull: return "disk-full";
    case LibraryFault::BadAddress: return "bad-address";
    case LibraryFault::ServerDown: return "server-down";
    case LibraryFault::PasswordRefused: return "password-refused";
    case LibraryFault::NoSuchDatabase: return "no-such-database";
    case LibraryFault::NotPermitted: return "not-permitted";
    case LibraryFault::ServerError: return "server-error";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return "";
}

std::string_view libraryFaultWords(LibraryFault fault) {
    switch (fault) {
    case LibraryFault::None: return "";
    case LibraryFault::NotADatabase: return "本地库文件不是本地库数据库，未作任何改动";
    case LibraryFault::Corrupt: return "本地库文件已损坏，未作任何改动";
    case LibraryFault::NewerSchema: return "本地库由更新版本的程序建立，请升级本程序";
    case LibraryFault::ReadOnlyFolder: return "本地库所在文件夹不可写，只能查询，不能添加或移除";
    case LibraryFault::CannotOpen: return "无法打开或建立本地库文件";
    case LibraryFault::Busy: return "本地库正被其他程序长时间占用，请稍后再试";
    case LibraryFault::DiskFull: return "磁盘已满，无法写入本地库";
    case LibraryFault::BadAddress: return "本地库数据库地址有误";
    case LibraryFault::ServerDown: return "无法连接本地库数据库服务器";
    case LibraryFault::PasswordRefused: return "本地库数据库服务器拒绝了用户名或密码";
    case LibraryFault::NoSuchDatabase: return "本地库数据库服务器上没有该数据库";
    case LibraryFault::NotPermitted: return "本地库数据库用户没有建立或修改本地库的权限";
    case LibraryFault::ServerError: return "本地库数据库出错";
    }
    return "";
}

// The constants are the 64-bit FNV-1a offset basis and prime: each byte is XORed into the hash and
// then multiplied by the prime.
std::string libraryHash(const GbkText& prepared) {
    std::uint64_t hash = 14695981039346656037ull;
    // Line ends are hashed as LF whether saved as CR LF, CR or LF: one article, one hash.
    for (std::size_t i = 0; i < prepared.size(); ++i) {
        char c = prepared[i];
        // A CR followed by LF is skipped and a lone CR is hashed as LF, so "a\r\nb", "a\rb" and
        // "a\nb" all hash the bytes a, LF, b.
        if (c == '\r') {
            if (i + 1 < prepared.size() && prepared[i + 1] == '\n') {
                continue;
            }
            c = '\n';
        }
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    // The buffer holds 16 hex digits plus the terminating NUL.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return std::string("fnv1a64:") + text;
}

namespace {

bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The byte offsets where the characters of a GBK text start, and its length at the end.
std::vector<std::size_t> characterStarts(const GbkText& t) {
    std::vector<std::size_t> starts;
    std::size_t i = 0;
    while (i < t.size()) {
        starts.push_back(i);
        // A byte of 0x80 or above is taken as the first of a two-byte character.
        i += static_cast<unsigned char>(t[i]) >= 0x80 ? 2 : 1;
    }
    // A text that ends in a lone lead byte pushes i one past the end, so the closing entry is
    // clamped to the length. For example, "a" and a lead byte give the starts 0, 1, 2.
    starts.push_back(std::min(i, t.size()));
    return starts;
}

// The half-width text from `before` characters ahead of the first passage to `after` characters
// past it, controls made spaces, runs of spaces made one.
std::string snippetAround(const GbkText& halfText, const GbkText& passage) {
    constexpr std::size_t Around = 40;
    // When the passage is not found, the snippet is built as if it started at offset 0.
    const std::size_t at = halfText.find(passage);
    const std::vector<std::size_t> starts = characterStarts(halfText);
    const std::size_t first = static_cast<std::size_t>(
        std::lower_bound(starts.begin(), starts.end(), at == std::string::npos ? 0 : at) - starts.begin());
    const std::size_t last = static_cast<std::size_t>(
        std::lower_bound(starts.begin(), starts.end(), (at == std::string::npos ? 0 : at) + passage.size()) -
        starts.begin());
    // With the passage at characters 10 to 16 of a 100-character text, from is starts[0] and to is
    // starts[56]. The upper index is clamped to the final entry, which is the text's length.
    const std::size_t from = starts[first > Around ? first - Around : 0];
    const std::size_t to = starts[std::min(last + Around, starts.size() - 1)];
    GbkText piece;
    for (std::size_t i = from; i < to; ++i) {
        const char c = halfText[i];
        const bool control = static_cast<unsigned char>(c) < 0x20;
        if (control || c == ' ') {
            // Nothing is added while the piece is empty, so leading blanks are dropped, and a run
            // of blanks or controls becomes one space.
            if (!piece.empty() && piece.back() != ' ') {
                piece += ' ';
            }
        } else {
            piece += c;
        }
    }
    while (!piece.empty() && piece.back() == ' ') {
        piece.pop_back();
    }
    return gbkToUtf8Replacing(piece, "?");
}

} // namespace

LibraryEntry libraryEntry(const GbkText& rawText, const std::string& source) {
    LibraryEntry entry;
    entry.source = source;
    // The hash comes from the prepared text, but the title comes from the raw text, so the title
    // keeps text that preparation may remove.
    entry.prepared = prepareArticle(rawText);
    entry.hash = libraryHash(entry.prepared);
    std::size_t start = 0;
    while (start < rawText.size()) {
        std::size_t end = rawText.find('\n', start);
        if (end == std::string::npos) {
            end = rawText.size();
        }
        GbkText line = trimSpaces(rawText.substr(start, end - start));
        // ASCII white space is stripped between the two trimSpaces calls, so a line's CR left by a
        // CR LF end and any mix of blanks around the text both go.
        while (!line.empty() && isAsciiSpace(line.back())) {
            line.pop_back();
        }
        std::size_t lead = 0;
        while (lead < line.size() && isAsciiSpace(line[lead])) {
            ++lead;
        }
        line = trimSpaces(line.substr(lead));
        if (!line.empty()) {
            constexpr std::size_t MaxTitleChars = 100;
            const std::vector<std::size_t> starts = characterStarts(line);
            // starts.size() - 1 is the line's character count, and a longer line is cut at the
            // start of its 101st character. A text with no non-blank line keeps an empty title.
            if (starts.size() - 1 > MaxTitleChars) {
                line.resize(starts[MaxTitleChars]);
            }
            entry.title = gbkToUtf8Replacing(line, "?");
            break;
        }
        start = end + 1;
    }
    return entry;
}

std::string libraryBodyUtf8(const GbkText& prepared) {
    return gbkToUtf8Replacing(prepared, "?");
}

std::string libraryIndexText(const std::string& bodyUtf8) {
    // The body goes through GbkText only so that toHalfWidth can apply. Every add and delete must
    // index the same form that librarySegmentWindows searches with.
    return gbkToUtf8Replacing(toHalfWidth(utf8ToGbk(bodyUtf8)), "?");
}

std::vector<std::string> librarySegmentWindows(const GbkText& segment, std::size_t windowChars) {
    // A width of 0 is raised to 1, because it would otherwise give one empty window.
    const std::size_t length = std::max<std::size_t>(windowChars, 1);
    const std::string utf8 = gbkToUtf8Replacing(toHalfWidth(segment), "?");
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // UTF-8 continuation bytes (10xxxxxx) are skipped, so each entry starts a character, and
        // the final entry is the length.
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
            starts.push_back(i);
        }
    }
    starts.push_back(utf8.size());
    std::vector<std::string> windows;
    std::set<std::string> seen;
    // A text of n characters gives n - length + 1 windows, so 8 characters with width 6 give 3.
    // Text shorter than the width gives none. The set keeps only the first occurrence of each
    // window.
    for (std::size_t k = 0; k + length < starts.size(); ++k) {
        std::string window = utf8.substr(starts[k], starts[k + length] - starts[k]);
        if (seen.insert(window).second) {
            windows.push_back(std::move(window));
        }
    }
    return windows;
}

std::vector<LibraryHit> libraryHits(const GbkText& segment, const std::vector<LibraryCandidate>& candidates) {
    struct Ranked {
        std::size_t shared = 0;
        LibraryHit hit;
    };
    std::vector<Ranked> ranked;
    for (const LibraryCandidate& candidate : candidates) {
        const GbkText text = utf8ToGbk(candidate.bodyUtf8);
        const TextList passages = sharedPassages(segment, text);
        if (passages.empty()) {
            continue;
        }
        Ranked entry;
        // A passage repeated in the list is counted and highlighted once. shared sums the GBK byte
        // lengths of the distinct passages.
        std::set<GbkText> seen;
        for (const GbkText& passage : passages) {
            if (seen.insert(passage).second) {
                entry.shared += passage.size();
                entry.hit.highlights.push_back(gbkToUtf8Replacing(passage, "?"));
            }
        }
        entry.hit.id = candidate.id;
        entry.hit.title = candidate.title;
        entry.hit.source = candidate.source;
        entry.hit.link = "library:" + std::to_string(candidate.id);
        // The passages are in half-width form, so the snippet is taken from the body's half-width
        // form, where they can be found.
        entry.hit.snippet = snippetAround(toHalfWidth(text), passages.front());
        ranked.push_back(std::move(entry));
    }
    // More shared bytes rank first, and among equal totals the smaller id ranks first.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        return a.shared != b.shared ? a.shared > b.shared : a.hit.id < b.hit.id;
    });
    std::vector<LibraryHit> hits;
    for (std::size_t i = 0; i < ranked.size() && i < static_cast<std::size_t>(LibraryHitLimit); ++i) {
        hits.push_back(std::move(ranked[i].hit));
    }
    return hits;
}

std::vector<LibraryHit> libraryRewordings(const GbkText& segment, const std::vector<LibraryCandidate>& candidates) {
    struct Ranked {
        double similarity = 0;
        LibraryHit hit;
    };
    std::vector<Ranked> ranked;
    for (const LibraryCandidate& candidate : candidates) {
        const GbkText text = utf8ToGbk(candidate.bodyUtf8);
        const RewordedPassage found = rewordedPassage(segment, text);
        if (!isRewording(found)) {
            continue;
        }
        Ranked entry;
        entry.similarity = found.similarity;
        entry.hit.id = candidate.id;
        entry.hit.title = candidate.title;
        entry.hit.source = candidate.source;
        entry.hit.link = "library:" + std::to_string(candidate.id);
        // The rewording is made half-width so that find can locate it in the half-width body.
        entry.hit.snippet = snippetAround(toHalfWidth(text), toHalfWidth(found.passage));
        ranked.push_back(std::move(entry));
    }
    // Higher similarity ranks first, and ties go to the smaller id.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        return a.similarity != b.similarity ? a.similarity > b.similarity : a.hit.id < b.hit.id;
    });
    std::vector<LibraryHit> hits;
    for (std::size_t i = 0; i < ranked.size() && i < static_cast<std::size_t>(LibraryHitLimit); ++i) {
        hits.push_back(std::move(ranked[i].hit));
    }
    return hits;
}

bool isPostgresLocation(std::string_view location) {
    // Only these two scheme prefixes count, and they are matched case-sensitively.
    return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

OpenedLibrary openLibrary(const std::string& location) {
    // Any other location, including an empty one, is opened as a SQLite file path.
    return isPostgresLocation(location) ? openPostgresLibrary(location) : openSqliteLibrary(location);
}
