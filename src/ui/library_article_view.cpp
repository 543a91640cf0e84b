#include "ui/library_article_view.h"

#include "library/library_store.h"
#include "ui/library_window.h"
#include "ui/qt_text.h"

#include <QMessageBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QWidget>

std::optional<std::int64_t> libraryArticleId(const QString& link) {
    static const QString prefix = QStringLiteral("library:");
    if (!link.startsWith(prefix))
        return std::nullopt;
    bool ok = false;
    const qlonglong id = link.mid(prefix.size()).toLongLong(&ok);
    if (!ok || id < 1)
        return std::nullopt;
    return static_cast<std::int64_t>(id);
}

namespace {

QWidget* tellProblem(const QString& text, QWidget* parent) {
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("本地库"), text, QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("本地库文章消息"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
    return box;
}

} // namespace

QWidget* openLibraryArticle(const std::string& location, std::int64_t id, const QString& title, QWidget* parent) {
    OpenedLibrary library = openLibrary(location);
    if (!library.error.ok())
        return tellProblem(libraryFaultMessage(library.error, location), parent);
    const LibraryResult<std::optional<GbkText>> text = library.store->text(id);
    if (!text.error.ok())
        return tellProblem(libraryFaultMessage(text.error, location), parent);
    if (!*text.value)
        return tellProblem(QStringLiteral("本地库里已没有这篇文章（编号 %1），它可能已被移除。").arg(id), parent);

    auto* window = new QWidget(parent, Qt::Window);
    window->setObjectName(QStringLiteral("窗口_本地库文章"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title.isEmpty() ? QStringLiteral("本地库文章 %1").arg(id)
                                           : QStringLiteral("本地库文章：%1").arg(title));
    auto* view = new QPlainTextEdit;
    view->setObjectName(QStringLiteral("编辑框_本地库文章"));
    view->setReadOnly(true);
    view->setPlainText(fromGbk(**text.value));
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(view);
    window->resize(560, 420);
    window->show();
    return window;
}
