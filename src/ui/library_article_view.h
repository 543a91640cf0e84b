#pragma once
// A library article shown as text: a small read-only window with the article's title as its
// caption, for a click on a 来源 that names a library article ("library:ID") or on a row of the
// library's list. The library is opened for the reading and closed again.

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

class QWidget;

// The article id of a link "library:ID"; nullopt for any other text.
std::optional<std::int64_t> libraryArticleId(const QString& link);

// Opens the article in a window of its own (deleted on close), child of `parent`; when it cannot
// be read, a message box says why. The window or the box is returned.
QWidget* openLibraryArticle(const std::string& location, std::int64_t id, const QString& title, QWidget* parent);
