#pragma once
// A library article shown as text: a small read-only window captioned with the article's title and
// file, the passages a check found it to share marked, for a click on a 来源 that names a library
// article ("library:ID") or on a row of the library's list. The library is opened for the reading
// and closed again.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QWidget;

// The article id of a link "library:ID"; nullopt for any other text.
std::optional<std::int64_t> libraryArticleId(const QString& link);

// What the window shows of an article besides its text.
struct LibraryArticleShown {
    std::int64_t id = 0;
    QString title;        // its title; empty: unknown
    QString source;       // where it came from (its file's path); empty: unknown
    QStringList passages; // the passages a check found it to share with the checked article
};

// The window's caption: "本地库文章：TITLE（FILE）", FILE the source's file name; the parts known.
QString libraryArticleCaption(const LibraryArticleShown& shown);

// Where the passages stand in text, as (start, length) in text's characters, in text order: every
// occurrence of each, with full-width letters, digits and signs read as their half-width forms (as
// the library compares them).
std::vector<std::pair<int, int>> passageSpans(const QString& text, const QStringList& passages);

// Opens the article in a window of its own (deleted on close), child of `parent`, scrolled to the
// first marked passage; when it cannot be read, a message box says why. The window or the box is
// returned.
QWidget* openLibraryArticle(const std::string& location, const LibraryArticleShown& shown, QWidget* parent);
