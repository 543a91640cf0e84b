#pragma once
// The window of 本地库: the user's library of articles (library/library_store.h) as a list with its
// count, filled from .txt files and folders and thinned with 移除. Adding goes on a thread of its
// own, which opens the library itself and reports each file through a RunLink, so that a folder of
// thousands of articles never holds the window; a fault of the library (not a library, damaged,
// newer, read-only, server down) is said in the window's message box, never thrown.

#include "checks/library_adding.h"
#include "library/library_store.h"

#include <QStringList>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class RunLink;

// Columns of the list: 标题, 来源, 添加时间, 字数; each row's article id is the 标题 item's UserRole.
enum LibraryColumn { LibraryTitleColumn = 0, LibrarySourceColumn, LibraryAddedColumn, LibraryCharsColumn };

// What the user reads of an article that could not be added, e.g. "a.txt：不是文本文件，已跳过".
QString skippedFileWords(const QString& file, const LibraryAddResult& result);
// A library fault as one message: 本地库无法使用, its words, and where the library is.
QString libraryFaultMessage(const LibraryError& error, const std::string& location);

class LibraryWindow : public QWidget {
    Q_OBJECT
public:
    // `location`: a SQLite file's path or a PostgreSQL address, opened (made on first use) here.
    explicit LibraryWindow(std::string location, QWidget* parent = nullptr);
    // Stops an adding under way after its current file and waits for it.
    ~LibraryWindow() override;

    // Adds the .txt files of `paths` (files, folders, lists of files) on the adding thread; nothing
    // while an adding goes on. The buttons 添加文件… and 添加文件夹… end here.
    void addPaths(const QStringList& paths);
    bool adding() const { return adding_; }
    // Removes the articles of the list's selected rows.
    void removeSelected();
    // Reads the count and the list again.
    void refresh();
    // Opens the article of the list's row as text.
    void openRow(int row);

    QTableWidget* table() const { return table_; }
    // The window's messages: a fault of the library, the files an adding skipped.
    QString messages() const;
    // The articles the library held when last read; -1 while it cannot be read.
    std::int64_t articleCount() const { return articles_; }

    // What the adding thread reports, on the window's thread.
    void fileAdded(int done, int total, const QString& file, const LibraryAddResult& result);
    void addingEnded(int added, int present, int skipped, const LibraryError& fault);

signals:
    // After an adding or a removal: the articles the library now holds (-1: it cannot be read).
    void libraryChanged(qint64 articles);

private:
    void chooseFiles();
    void chooseFolder();
    // Where 添加文件… and 添加文件夹… open: the folder last used, else the user's documents.
    QString startFolder() const;
    void confirmRemoval();
    void showFault(const LibraryError& error);
    void addMessage(const QString& line);
    void updateButtons();
    void joinAdding();

    std::string location_;
    std::unique_ptr<LibraryStore> store_; // the window's own; the adding thread opens another
    std::shared_ptr<RunLink> link_;
    std::thread addingThread_;
    std::stop_source addingStop_;
    bool adding_ = false;
    std::int64_t articles_ = -1;
    QString lastFolder_;

    QLabel* countLabel_ = nullptr;
    QLabel* progressLabel_ = nullptr;
    QPushButton* addFilesButton_ = nullptr;
    QPushButton* addFolderButton_ = nullptr;
    QPushButton* removeButton_ = nullptr;
    QTableWidget* table_ = nullptr;
    QPlainTextEdit* messages_ = nullptr;
};
