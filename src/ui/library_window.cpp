/*
 * Builds the library window and carries out the adding of files on a worker thread. The window
 * keeps its own LibraryStore for listing, counting and removal. addPaths starts a thread that
 * expands the given paths into article files, opens a second store on the same location and adds
 * each file; it posts fileAdded for each file and addingEnded once, through the shared RunLink.
 * adding_ disables the buttons and refuses a second addPaths until addingEnded clears it. Each
 * change ends in refresh, which rebuilds the table newest first, followed by libraryChanged with
 * the new count; faults are written to the message box below the table.
 */
#include "ui/library_window.h"

#include "checks/article_files.h"
#include "ui/chinese_ui.h"
#include "ui/library_article_view.h"
#include "ui/run_link.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <ctime>
#include <set>
#include <system_error>

namespace {

// Converts to the file system's local 8-bit encoding for the std::string file functions; shownPath
// converts back for display.
std::string localPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QString shownPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// Unwritable and None have no words of their own and fall through to the general 无法加入.
QString problemWords(ArticleProblem problem) {
    switch (problem) {
    case ArticleProblem::Unreadable:
        return QStringLiteral("无法读取");
    case ArticleProblem::Empty:
        return QStringLiteral("是空文件");
    case ArticleProblem::NotText:
        return QStringLiteral("不是文本文件");
    case ArticleProblem::Unwritable:
    case ArticleProblem::None:
        break;
    }
    return QStringLiteral("无法加入");
}

// Each cell also carries its text as tooltip, so a column narrower than the text still shows all
// of it on hover.
QTableWidgetItem* cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setToolTip(text);
    return item;
}

} // namespace

// A file with nothing to check is described that way whatever its problem. A cause is appended
// only for an unreadable file whose cause is known; an empty file gives e.g. "a.txt：是空文件，已跳过".
QString skippedFileWords(const QString& file, const LibraryAddResult& result) {
    QString words = file + QStringLiteral("：") +
                    (result.nothingToCheck ? QStringLiteral("没有可检测的中文内容") : problemWords(result.problem));
    if (result.problem == ArticleProblem::Unreadable && !result.cause.empty())
        words += QStringLiteral("（%1）").arg(QString::fromStdString(result.cause));
    return words + QStringLiteral("，已跳过");
}

QString libraryFaultMessage(const LibraryError& error, const std::string& location) {
    return QStringLiteral("本地库无法使用：%1\n本地库：%2")
        .arg(QString::fromUtf8(libraryFaultWords(error.kind)), QString::fromStdString(displayLocation(location)));
}

// link_ is shared with the adding thread, which holds its own copy of the pointer; the destructor
// detaches it before joining.
LibraryWindow::LibraryWindow(std::string location, QWidget* parent)
    : QWidget(parent, Qt::Window), location_(std::move(location)), link_(std::make_shared<RunLink>(this)) {
    setObjectName(QStringLiteral("窗口_本地库"));
    setWindowTitle(QStringLiteral("本地库"));
    resize(720, 460);

    countLabel_ = new QLabel;
    countLabel_->setObjectName(QStringLiteral("标签_本地库统计"));
    auto* where = new QLabel(QStringLiteral("位置：%1").arg(QString::fromStdString(displayLocation(location_))));
    where->setObjectName(QStringLiteral("标签_本地库位置"));
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    where->setWordWrap(true);

    // Buttons are created with autoDefault off, and each click calls the given member handler.
    auto button = [this](const QString& name, const QString& caption, void (LibraryWindow::*handler)()) {
        auto* b = new QPushButton(caption);
        b->setObjectName(name);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, handler);
        return b;
    };
    addFolderButton_ = button(QStringLiteral("按钮_添加文件夹"), QStringLiteral("添加文件夹…"), &LibraryWindow::chooseFolder);
    addFilesButton_ = button(QStringLiteral("按钮_添加文件"), QStringLiteral("添加文件…"), &LibraryWindow::chooseFiles);
    removeButton_ = button(QStringLiteral("按钮_移除"), QStringLiteral("移除"), &LibraryWindow::confirmRemoval);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(addFolderButton_);
    buttons->addWidget(addFilesButton_);
    buttons->addStretch();
    buttons->addWidget(removeButton_);

    // The four columns follow LibraryColumn; each row's article id is stored in its title item
    // under UserRole.
    table_ = new QTableWidget(0, 4);
    table_->setObjectName(QStringLiteral("表格_本地库"));
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("标题"), QStringLiteral("来源"), QStringLiteral("添加时间"), QStringLiteral("字数")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(LibraryTitleColumn, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(LibrarySourceColumn, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(LibraryAddedColumn, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(LibraryCharsColumn, QHeaderView::ResizeToContents);
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { openRow(row); });
    connect(table_, &QTableWidget::itemSelectionChanged, this, &LibraryWindow::updateButtons);

    progressLabel_ = new QLabel;
    progressLabel_->setObjectName(QStringLiteral("标签_本地库进度"));
    messages_ = new QPlainTextEdit;
    messages_->setObjectName(QStringLiteral("编辑框_本地库消息"));
    messages_->setReadOnly(true);
    messages_->setMaximumHeight(90);
    // The message box stays hidden until addMessage first writes to it.
    messages_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(countLabel_);
    layout->addWidget(where);
    layout->addLayout(buttons);
    layout->addWidget(table_);
    layout->addWidget(progressLabel_);
    layout->addWidget(messages_);

    // A failed open leaves store_ null, which refresh and updateButtons read as an unusable
    // library; the window still opens so that it can show the fault.
    OpenedLibrary opened = openLibrary(location_);
    if (opened.error.ok())
        store_ = std::move(opened.store);
    else
        showFault(opened.error);
    refresh();
}

// Asks for a stop first, so the thread ends after its current file; then it detaches the link and
// joins. Joining without the stop request would wait for the whole adding.
LibraryWindow::~LibraryWindow() {
    addingStop_.request_stop();
    link_->detach();
    if (addingThread_.joinable())
        addingThread_.join();
}

QString LibraryWindow::messages() const {
    return messages_->toPlainText();
}

void LibraryWindow::addMessage(const QString& line) {
    messages_->appendPlainText(line);
    messages_->show();
}

void LibraryWindow::showFault(const LibraryError& error) {
    addMessage(libraryFaultMessage(error, location_));
}

// Adding and removal need an open store and no adding under way; removal also needs a selection.
void LibraryWindow::updateButtons() {
    const bool usable = store_ != nullptr;
    addFilesButton_->setEnabled(usable && !adding_);
    addFolderButton_->setEnabled(usable && !adding_);
    removeButton_->setEnabled(usable && !adding_ && !table_->selectedItems().isEmpty());
}

// articles_ stays -1 unless both list and stats succeed, so a fault leaves the count unknown.
void LibraryWindow::refresh() {
    table_->setRowCount(0);
    articles_ = -1;
    if (!store_) {
        countLabel_->setText(QStringLiteral("本地库无法使用"));
        updateButtons();
        return;
    }
    const LibraryResult<std::vector<LibraryArticle>> listed = store_->list();
    const LibraryResult<LibraryStats> stats = store_->stats();
    if (!listed.error.ok() || !stats.error.ok()) {
        // When both calls failed, the list's fault is the one shown.
        showFault(listed.error.ok() ? stats.error : listed.error);
        countLabel_->setText(QStringLiteral("本地库无法使用"));
        updateButtons();
        return;
    }
    articles_ = stats.value->articles;
    countLabel_->setText(articles_ == 0 ? QStringLiteral("本地库里还没有文章：点 添加文件夹… 或 添加文件… 加入 .txt 文章")
                                        : QStringLiteral("共 %1 篇文章，%2 字")
                                              .arg(stats.value->articles)
                                              .arg(stats.value->characters));
    const std::vector<LibraryArticle>& articles = *listed.value;
    table_->setUpdatesEnabled(false);
    // Updates are suspended while the rows are filled, so the table repaints once rather than for
    // each cell.
    table_->setRowCount(static_cast<int>(articles.size()));
    // Newest first: what was just added stands at the top.
    for (std::size_t i = 0; i < articles.size(); ++i) {
        // Row i takes the article at size-1-i: with 3 articles, row 0 shows articles[2].
        const LibraryArticle& article = articles[articles.size() - 1 - i];
        const int row = static_cast<int>(i);
        QTableWidgetItem* title = cell(QString::fromStdString(article.title));
        title->setData(Qt::UserRole, static_cast<qlonglong>(article.id));
        table_->setItem(row, LibraryTitleColumn, title);
        table_->setItem(row, LibrarySourceColumn, cell(shownPath(article.source)));
        // addedAt is in seconds since the epoch and is shown in local time, to the minute.
        table_->setItem(row, LibraryAddedColumn,
                        cell(QDateTime::fromSecsSinceEpoch(article.addedAt).toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
        table_->setItem(row, LibraryCharsColumn, cell(QString::number(article.characters)));
    }
    table_->setUpdatesEnabled(true);
    updateButtons();
}

// A missing title item means there is no such row, and nothing opens. Passages are left empty, so
// the article opens unmarked.
void LibraryWindow::openRow(int row) {
    QTableWidgetItem* title = table_->item(row, LibraryTitleColumn);
    if (!title)
        return;
    const QTableWidgetItem* source = table_->item(row, LibrarySourceColumn);
    openLibraryArticle(location_,
                       {title->data(Qt::UserRole).toLongLong(), title->text(), source ? source->text() : QString(), {}},
                       this);
}

QString LibraryWindow::startFolder() const {
    // The folder last used, else the user's documents (home when there is none); never the folder the
    // program happens to run in.
    for (const QString& folder : {lastFolder_, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)}) {
        if (!folder.isEmpty() && QDir(folder).exists())
            return folder;
    }
    return QDir::homePath();
}

// The dialog is non-blocking and deletes itself when closed; the folder of the first chosen file
// becomes the next start folder.
void LibraryWindow::chooseFiles() {
    auto* dialog = new QFileDialog(this, QStringLiteral("添加文章到本地库"), startFolder(),
                                   QStringLiteral("文本文件 (*.txt);;所有文件 (*)"));
    dialog->setObjectName(QStringLiteral("添加文件对话框"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    connect(dialog, &QFileDialog::filesSelected, this, [this](const QStringList& files) {
        if (files.isEmpty())
            return;
        lastFolder_ = QFileInfo(files.first()).absolutePath();
        addPaths(files);
    });
    dialog->open();
}

// Only directories are offered; the chosen folder is remembered for the next dialog and passed to
// addPaths as a single operand.
void LibraryWindow::chooseFolder() {
    auto* dialog = new QFileDialog(this, QStringLiteral("选择文章文件夹"), startFolder());
    dialog->setObjectName(QStringLiteral("添加文件夹对话框"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& folder) {
        if (folder.isEmpty())
            return;
        lastFolder_ = folder;
        addPaths({folder});
    });
    dialog->open();
}

// Selected cells are gathered per row through a set, so the count is of rows, not cells. Removal
// runs only if the box is accepted.
void LibraryWindow::confirmRemoval() {
    std::set<int> rows;
    for (const QTableWidgetItem* item : table_->selectedItems())
        rows.insert(item->row());
    if (rows.empty())
        return;
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("移除"),
                                QStringLiteral("从本地库移除选中的 %1 篇文章？").arg(rows.size()),
                                QMessageBox::Ok | QMessageBox::Cancel, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    useChineseButtonCaptions(*box);
    connect(box, &QMessageBox::accepted, this, &LibraryWindow::removeSelected);
    box->open();
}

// store_ and adding_ are checked again because this runs later, on acceptance, or is called
// directly; the ids are read from the selection as it is at that moment.
void LibraryWindow::removeSelected() {
    if (!store_ || adding_)
        return;
    std::set<std::int64_t> ids;
    for (const QTableWidgetItem* item : table_->selectedItems()) {
        if (const QTableWidgetItem* title = table_->item(item->row(), LibraryTitleColumn))
            ids.insert(title->data(Qt::UserRole).toLongLong());
    }
    int removed = 0;
    // Stops at the first fault; articles removed before it stay removed and are counted. A false
    // result, an id no longer present, is not counted.
    for (const std::int64_t id : ids) {
        const LibraryResult<bool> result = store_->removeId(id);
        if (!result.error.ok()) {
            showFault(result.error);
            break;
        }
        removed += *result.value ? 1 : 0;
    }
    if (removed > 0)
        progressLabel_->setText(QStringLiteral("已移除 %1 篇文章").arg(removed));
    refresh();
    emit libraryChanged(articles_);
}

// Refused while an adding is under way, without a store, with nothing to add, or once the link is
// detached.
void LibraryWindow::addPaths(const QStringList& paths) {
    if (adding_ || !store_ || paths.isEmpty() || !link_->attached())
        return;
    // Joins the earlier, already finished thread so that addingThread_ can be reassigned;
    // assigning over a joinable std::thread calls std::terminate.
    joinAdding();
    std::vector<std::string> operands;
    for (const QString& path : paths)
        operands.push_back(localPath(path));
    // Each adding gets a fresh stop_source, and the thread takes its token.
    addingStop_ = std::stop_source();
    messages_->clear();
    messages_->hide();
    progressLabel_->setText(QStringLiteral("正在准备…"));
    adding_ = true;
    updateButtons();
    try {
        // The thread owns copies of the link, the location and the operands; the window pointer is
        // used only inside work posted through the link.
        addingThread_ = std::thread([link = link_, window = this, location = location_, operands,
                                     stop = addingStop_.get_token()] {
            yieldToWindowThread();
            // Wraps a callable that takes LibraryWindow* so the link delivers it together with the
            // window pointer.
            const auto post = [&](auto work) { link->post([window, work] { work(window); }); };
            std::vector<std::string> files;
            for (const std::string& operand : operands) {
                std::string error;
                // An error expanding one operand is reported and the other operands still go on;
                // whatever was found is added.
                std::vector<std::string> found = articleFilesOf(operand, error);
                if (!error.empty())
                    post([text = shownPath(operand) + QStringLiteral("：") + QString::fromStdString(error)](
                             LibraryWindow* w) { w->addMessage(text); });
                files.insert(files.end(), found.begin(), found.end());
            }
            int added = 0, present = 0, skipped = 0;
            LibraryError fault;
            // The thread opens a store of its own on the location rather than using store_, which
            // the window keeps using meanwhile.
            OpenedLibrary library = openLibrary(location);
            if (!library.error.ok())
                fault = library.error;
            // Ends at the first fault, at a stop request, or after the last file; progress is
            // posted for each file processed, whatever its result.
            for (std::size_t i = 0; fault.ok() && i < files.size() && !stop.stop_requested(); ++i) {
                const LibraryAddResult result =
                    addLibraryFile(*library.store, files[i], static_cast<std::int64_t>(std::time(nullptr)));
                switch (result.kind) {
                case LibraryAddResult::Kind::Added: ++added; break;
                case LibraryAddResult::Kind::AlreadyThere: ++present; break;
                case LibraryAddResult::Kind::Skipped: ++skipped; break;
                case LibraryAddResult::Kind::Fault: fault = result.error; break;
                }
                post([done = static_cast<int>(i + 1), total = static_cast<int>(files.size()),
                      file = shownPath(files[i]), result](LibraryWindow* w) { w->fileAdded(done, total, file, result); });
            }
            // tidy runs only when something new was added and no fault occurred; its result
            // becomes the fault that is reported.
            if (fault.ok() && added > 0)
                fault = library.store->tidy();
            post([=](LibraryWindow* w) { w->addingEnded(added, present, skipped, fault); });
        });
    } catch (const std::system_error&) {
        adding_ = false;
        progressLabel_->setText(QStringLiteral("无法开始添加：系统资源不足"));
        updateButtons();
    }
}

void LibraryWindow::joinAdding() {
    if (addingThread_.joinable())
        addingThread_.join();
}

// The progress line shows only the file's name; a skipped file also gets a message line with its
// reason.
void LibraryWindow::fileAdded(int done, int total, const QString& file, const LibraryAddResult& result) {
    progressLabel_->setText(QStringLiteral("正在添加 %1/%2：%3").arg(done).arg(total).arg(QFileInfo(file).fileName()));
    if (result.kind == LibraryAddResult::Kind::Skipped)
        addMessage(skippedFileWords(file, result));
}

// This is the thread's last post, so the join waits only for the thread's lambda to return.
void LibraryWindow::addingEnded(int added, int present, int skipped, const LibraryError& fault) {
    joinAdding();
    adding_ = false;
    QString summary = QStringLiteral("添加完成：新加入 %1 篇").arg(added);
    if (present > 0)
        summary += QStringLiteral("，%1 篇已在库中").arg(present);
    if (skipped > 0)
        summary += QStringLiteral("，跳过 %1 个文件（见下方说明）").arg(skipped);
    // A fault replaces the summary: the present and skipped counts are dropped and only the added
    // count is kept.
    if (!fault.ok()) {
        summary = QStringLiteral("添加中断：新加入 %1 篇").arg(added);
        showFault(fault);
    }
    progressLabel_->setText(summary);
    refresh();
    emit libraryChanged(articles_);
}
