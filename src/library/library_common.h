#pragma once
// What the two stores share behind library_store.h: the texts they index and query, the hits made
// from candidates, and their openers. Not for use outside src/library.

#include "library/library_store.h"
#include "text/shared_passages.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The UTF-8 a store keeps of a prepared article (a character that does not convert becomes "?").
std::string libraryBodyUtf8(const GbkText& prepared);
// The UTF-8 text a store indexes for an article's body: its half-width form, so that a segment's
// half-width windows find it. Made the same way at every add and delete.
std::string libraryIndexText(const std::string& bodyUtf8);
// The distinct runs of six characters of the segment's half-width form, in UTF-8, in order. Every
// passage of at least MinimumPassageBytes holds one of them. With windowChars 3: the runs of three
// characters, which gather the articles that may hold a rewording of the segment (a rewording
// breaks every run of six, but keeps some runs of three).
std::vector<std::string> librarySegmentWindows(const GbkText& segment,
                                               std::size_t windowChars = MinimumPassageBytes / 2);

struct LibraryCandidate {
    std::int64_t id = 0;
    std::string title;
    std::string source;
    std::string bodyUtf8;
};
// The hits among the candidates: their passages with the segment computed exactly, the candidates
// without any left out, the most shared bytes first (then the oldest), at most LibraryHitLimit.
std::vector<LibraryHit> libraryHits(const GbkText& segment, const std::vector<LibraryCandidate>& candidates);
// The candidates that hold a rewording of the segment (text/reworded_passage.h) as hits without
// highlights, their snippet the text around the rewording; the most similar first, at most
// LibraryHitLimit. For a segment that no article repeats literally.
std::vector<LibraryHit> libraryRewordings(const GbkText& segment, const std::vector<LibraryCandidate>& candidates);

// The text with every text of the address that is or may be a password made "***", for messages
// that may quote the address.
std::string withoutPassword(std::string text, const std::string& address);

// A PostgreSQL address as libpq reads it (postgres_address.cpp).
struct PostgresAddress {
    std::string display; // without any password
    std::string problem; // why it cannot be used (never quoting the password); empty when it can
    std::vector<std::string> secrets; // what withoutPassword leaves out
};
PostgresAddress readPostgresAddress(const std::string& address);

OpenedLibrary openSqliteLibrary(const std::string& path);
OpenedLibrary openPostgresLibrary(const std::string& address);
