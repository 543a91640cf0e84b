/*
 * Turns a "library:ID" link into an article id, builds a window caption from an article's title
 * and file, and finds where shared passages stand in a text once full-width forms are folded. It
 * also opens a read-only window that shows one library article with those passages highlighted.
 * openLibraryArticle opens the library, reads the article's GBK text and decodes it into a
 * QPlainTextEdit. It then passes the edit's own text to passageSpans, so the spans index what is
 * displayed, and turns each span into an extra selection. If any of the three reading steps fails,
 * a non-modal warning box is returned in place of the window.
 */
#include "ui/library_article_view.h"

#include "checks/report_marks.h"
#include "library/library_store.h"
#include "ui/library_window.h"
#include "ui/qt_text.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

std::optional<std::int64_t> libraryArticleId(const QString& link) {
    static const QString prefix = QStringLiteral("library:");
    if (!link.startsWith(prefix))
        return std::nullopt;
    bool ok = false;
    // mid drops the prefix and toLongLong must read the whole rest as a number: "library:42" gives
    // 42, while "library:" or "library:x" leave ok false.
    const qlonglong id = link.mid(prefix.size()).toLongLong(&ok);
    // Ids below 1 are refused, so "library:0" and "library:-3" give nullopt.
    if (!ok || id < 1)
        return std::nullopt;
    return static_cast<std::int64_t>(id);
}

namespace {

// The warning box is non-modal, deletes itself when closed and is returned, so callers can hand it
// back in place of an article window.
QWidget* tellProblem(const QString& text, QWidget* parent) {
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("本地库"), text, QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("本地库文章消息"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
    return box;
}

} // namespace

QString libraryArticleCaption(const LibraryArticleShown& shown) {
    const QString file = QFileInfo(shown.source).fileName();
    // simplified collapses whitespace, so a title made only of spaces counts as empty.
    QString name = shown.title.simplified();
    // Falls back to the file name, then to the id: an empty title with source "/x/a.txt" gives
    // "a.txt", and an empty title and source with id 7 give "编号 7". The file is appended in
    // full-width brackets only when it differs from the title.
    if (name.isEmpty())
        name = file.isEmpty() ? QStringLiteral("编号 %1").arg(shown.id) : file;
    else if (!file.isEmpty() && file != name)
        name += QStringLiteral("（%1）").arg(file);
    return QStringLiteral("本地库文章：") + name;
}

std::vector<std::pair<int, int>> passageSpans(const QString& text, const QStringList& passages) {
    // Maps U+FF01..U+FF5E to ASCII by subtracting 0xFEE0 (U+FF21 becomes 0x41 'A') and maps U+3000
    // to ' '. Each replacement is one UTF-16 unit, so positions in the folded text are positions
    // in the original.
    const auto halfWidth = [](QString folded) {
        for (QChar& c : folded) {
            if (c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E)
                c = QChar(static_cast<char16_t>(c.unicode() - 0xFEE0));
            else if (c.unicode() == 0x3000)
                c = QLatin1Char(' ');
        }
        return folded;
    };
    const QString folded = halfWidth(text);
    std::vector<std::pair<int, int>> spans;
    for (const QString& passage : passages) {
        const QString wanted = halfWidth(passage);
        if (wanted.isEmpty())
            continue;
        // The search resumes after the end of each match, so one passage's occurrences never
        // overlap: "aa" in "aaa" gives only start 0. Matches of different passages may overlap or
        // coincide.
        for (qsizetype at = folded.indexOf(wanted); at >= 0; at = folded.indexOf(wanted, at + wanted.size()))
            spans.emplace_back(static_cast<int>(at), static_cast<int>(wanted.size()));
    }
    // Pairs sort by start and then by length, which puts them in text order.
    std::sort(spans.begin(), spans.end());
    return spans;
}

QWidget* openLibraryArticle(const std::string& location, const LibraryArticleShown& shown, QWidget* parent) {
    OpenedLibrary library = openLibrary(location);
    if (!library.error.ok())
        return tellProblem(libraryFaultMessage(library.error, location), parent);
    // An error means the read failed; an empty optional without an error means no article has that
    // id.
    const LibraryResult<std::optional<GbkText>> text = library.store->text(shown.id);
    if (!text.error.ok())
        return tellProblem(libraryFaultMessage(text.error, location), parent);
    if (!*text.value)
        return tellProblem(QStringLiteral("本地库里已没有这篇文章（编号 %1），它可能已被移除。").arg(shown.id), parent);

    auto* window = new QWidget(parent, Qt::Window);
    window->setObjectName(QStringLiteral("窗口_本地库文章"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(libraryArticleCaption(shown));
    window->setToolTip(shown.source);
    auto* view = new QPlainTextEdit;
    view->setObjectName(QStringLiteral("编辑框_本地库文章"));
    view->setReadOnly(true);
    view->setPlainText(fromGbk(**text.value));
    // The shared passages in the light red of a copied segment in the article box.
    QList<QTextEdit::ExtraSelection> marks;
    // Spans are taken from the edit's toPlainText rather than from the decoded string, so they are
    // positions in the very document the cursors address.
    for (const auto& [start, length] : passageSpans(view->toPlainText(), shown.passages)) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(view->document());
        mark.cursor.setPosition(start);
        mark.cursor.setPosition(start + length, QTextCursor::KeepAnchor);
        // The colour is read as 0xRRGGBB and split by shifts, e.g. 0xFFC0C0 gives 255, 192, 192.
        const unsigned rgb = markColour(MarkKind::OneHit);
        mark.format.setBackground(QColor(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                                         static_cast<int>(rgb & 0xFF)));
        marks.append(mark);
    }
    view->setExtraSelections(marks);
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(view);
    window->resize(560, 420);
    window->show();
    // Spans are sorted, so the first mark is the earliest in the text; the caret moves to its
    // start and the view scrolls there.
    if (!marks.isEmpty()) {
        QTextCursor first(view->document());
        first.setPosition(marks.front().cursor.selectionStart());
        view->setTextCursor(first);
        view->ensureCursorVisible();
    }
    return window;
}
