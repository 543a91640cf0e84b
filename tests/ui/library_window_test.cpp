// The library of articles in the windows, on the offscreen platform against scratch SQLite libraries:
// the window of 本地库 adding folders and files (skipping what is no article, its dialogs opening in
// the user's folders), listing and removing; the main window checking an article made of library
// passages, its 来源 (in the grid and in the 来源 tab) naming the article's title and file and opening
// it as text with the shared passage marked; the library engine's tick and caption at a first start
// for an empty, a filled and a damaged library (which stays as it was), read without holding the
// window on a server that never answers; the batch window's 检测后加入本地库.

#include "gui_test_support.h"

#include "checks/library_adding.h"
#include "config/check_settings.h"
#include "library/library_store.h"
#include "text/codepage.h"
#include "ui/batch_window.h"
#include "ui/library_window.h"
#include "ui/main_window.h"
#include "ui/result_grid.h"
#include "ui/sources_tab.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

#include <cerrno>
#include <fstream>
#include <iterator>

namespace {

using testsupport::ScratchDir;

using testsupport::readAll;
using testsupport::writeFile;

// The engine of the standard table that searches the library rather than the web.
const EngineProfile& libraryProfile() {
    for (const EngineProfile& profile : allEngineProfiles()) {
        if (profile.fetchRoute == FetchRoute::SegmentSearch)
            return profile;
    }
    throw std::logic_error("no library engine in the table");
}

// Twenty characters each, no character shared between them.
const std::string PassageA = "啊阿埃挨哎唉哀皑癌蔼矮艾碍爱隘鞍氨安俺按";
const std::string PassageB = "暗岸胺案肮昂盎凹敖熬翱袄傲奥懊澳芭捌扒叭";
const std::string Unrelated = "吧笆八疤巴拔跋靶把耙坝霸罢爸白柏百摆佰败";
const std::string TitleA = "第一篇库文章";
const std::string TitleB = "第二篇库文章";
// Where they came from: absolute paths, as adding a file keeps it.
const std::string SourceA = "/home/writer/articles/2024/first-article.txt";
const std::string SourceB = "/home/writer/articles/2024/second-article.txt";

// A library with two articles (a title line, then a passage and text around it), in UTF-8.
void fillLibrary(const std::string& location) {
    OpenedLibrary library = openLibrary(location);
    QVERIFY(library.error.ok());
    const std::string a = TitleA + "\n" + PassageA + "拜稗斑班搬扳般颁板版扮";
    const std::string b = TitleB + "\n" + "拌伴瓣半办绊邦帮梆榜" + PassageB;
    QCOMPARE(addLibraryArticle(*library.store, utf8ToGbk(a), SourceA, 1).kind, LibraryAddResult::Kind::Added);
    QCOMPARE(addLibraryArticle(*library.store, utf8ToGbk(b), SourceB, 2).kind, LibraryAddResult::Kind::Added);
}

std::vector<LibraryArticle> listed(const std::string& location) {
    OpenedLibrary library = openLibrary(location);
    if (!library.error.ok())
        return {};
    return library.store->list().value.value_or(std::vector<LibraryArticle>{});
}

QStringList titles(QTableWidget* table) {
    QStringList shown;
    for (int row = 0; row < table->rowCount(); ++row)
        shown << table->item(row, LibraryTitleColumn)->text();
    shown.sort();
    return shown;
}

// A settings file of ten characters a segment: the checked article is six segments.
std::string writeSettings(const ScratchDir& dir) {
    const std::string path = dir.file(SettingsFileName);
    writeFile(path, utf8ToGbk("[原创检测配置]\r\n段落字数=10\r\n"));
    return path;
}

std::unique_ptr<MainWindow> makeMainWindow(const ScratchDir& dir, const std::string& library, EngineTable profiles) {
    MainWindowOptions options;
    options.profiles = std::move(profiles);
    options.settingsPath = writeSettings(dir);
    options.libraryLocation = library;
    options.advertAddress = QStringLiteral("about:blank");
    options.opener = [](const QString&) {};
    return std::make_unique<MainWindow>(std::move(options));
}

QString oneLine(QString text) {
    return text.remove(QLatin1Char('\n'));
}

// A server on 127.0.0.1 that takes connections and never says a word, until close().
class SilentServer {
public:
    SilentServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ >= 0 && ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::listen(listener_, 16) == 0 &&
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~SilentServer() { close(); }
    int port() const { return port_; }
    // Takes the connections made so far (the system completed them already); how many in all.
    int accepted() {
        while (listener_ >= 0) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK);
            if (client < 0)
                break;
            clients_.push_back(client);
        }
        return static_cast<int>(clients_.size());
    }
    // Whether every client taken still holds its connection open (it waits for an answer).
    bool clientsStillWaiting() {
        for (const int client : clients_) {
            char bytes[512];
            ssize_t got = 0;
            while ((got = ::recv(client, bytes, sizeof bytes, MSG_DONTWAIT)) > 0) {
            }
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                return false; // the client gave up and closed it
        }
        return true;
    }
    void close() {
        for (const int client : clients_)
            ::close(client);
        clients_.clear();
        if (listener_ >= 0)
            ::close(listener_);
        listener_ = -1;
    }

private:
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> clients_;
};

QMessageBox* visibleBox(QWidget* window) {
    for (QMessageBox* box : window->findChildren<QMessageBox*>()) {
        if (box->isVisible())
            return box;
    }
    return nullptr;
}

} // namespace

class LibraryWindowTest : public QObject {
    Q_OBJECT
private slots:
    void addListAndRemove();
    void firstStartTickAndCaption();
    void checkAgainstTheLibraryAndOpenTheSource();
    void damagedLibraryIsToldAndLeftAsItWas();
    void batchAddsEachArticleAfterItsCheck();
    void silentServerHoldsNeitherStartNorClose();
    void addingStartsInTheUsersFolders();
};

void LibraryWindowTest::addListAndRemove() {
    ScratchDir dir;
    const auto in = dir.path() / "in";
    std::filesystem::create_directories(in);
    writeFile(in / "utf8.txt", "一篇文章\n" + PassageA);
    writeFile(in / "gbk.txt", utf8ToGbk("另一篇\n" + PassageB));
    writeFile(in / "empty.txt", "  \n");
    writeFile(in / "binary.txt", std::string("\x01\x02\0\x03", 4));
    writeFile(in / "ascii.txt", "only latin letters, nothing a check looks at\n");
    writeFile(dir.path() / "single.txt", "单独一篇\n" + Unrelated);
    const std::string location = dir.file("library.sqlite");

    LibraryWindow window(location);
    window.show();
    QSignalSpy changed(&window, &LibraryWindow::libraryChanged);
    QCOMPARE(window.articleCount(), 0);
    QVERIFY(window.findChild<QLabel*>(QStringLiteral("标签_本地库统计"))->text().contains(QStringLiteral("还没有文章")));

    window.addPaths({QString::fromStdString(in.string())});
    QTRY_VERIFY(!window.adding());
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.last().at(0).toLongLong(), 2);
    QCOMPARE(titles(window.table()), (QStringList{QStringLiteral("一篇文章"), QStringLiteral("另一篇")}));
    QVERIFY(window.findChild<QLabel*>(QStringLiteral("标签_本地库统计"))->text().startsWith(QStringLiteral("共 2 篇文章")));
    // Each file that is no article is named with the reason, in the window.
    const QString messages = window.messages();
    for (const auto& [file, reason] : {std::pair{"empty.txt", "是空文件"}, std::pair{"binary.txt", "不是文本文件"},
                                       std::pair{"ascii.txt", "没有可检测的中文内容"}}) {
        const QString line = QString::fromStdString((in / file).string()) + QStringLiteral("：") +
                             QString::fromUtf8(reason);
        QVERIFY2(messages.contains(line), qPrintable(messages));
    }
    QVERIFY(window.findChild<QLabel*>(QStringLiteral("标签_本地库进度"))->text().contains(QStringLiteral("跳过 3 个文件")));
    // The source is the file's absolute path, as the command line keeps it.
    QStringList sources;
    for (int row = 0; row < window.table()->rowCount(); ++row)
        sources << window.table()->item(row, LibrarySourceColumn)->text();
    QVERIFY(sources.contains(QString::fromStdString((in / "gbk.txt").string())));

    // The same folder again adds nothing; a single file is added beside.
    window.addPaths({QString::fromStdString(in.string()), QString::fromStdString(dir.file("single.txt"))});
    QTRY_VERIFY(!window.adding());
    QVERIFY(window.findChild<QLabel*>(QStringLiteral("标签_本地库进度"))->text().contains(QStringLiteral("2 篇已在库中")));
    QCOMPARE(window.articleCount(), 3);
    QCOMPARE(window.table()->rowCount(), 3);

    // 移除 takes the selected rows out of the library itself.
    window.table()->clearSelection();
    window.table()->setSelectionMode(QAbstractItemView::MultiSelection);
    for (int row = 0; row < window.table()->rowCount(); ++row) {
        const QString title = window.table()->item(row, LibraryTitleColumn)->text();
        if (title != QStringLiteral("另一篇"))
            window.table()->selectRow(row);
    }
    window.removeSelected();
    QCOMPARE(titles(window.table()), QStringList{QStringLiteral("另一篇")});
    QCOMPARE(changed.last().at(0).toLongLong(), 1);
    const std::vector<LibraryArticle> left = listed(location);
    QCOMPARE(left.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(left[0].title), QStringLiteral("另一篇"));
}

void LibraryWindowTest::firstStartTickAndCaption() {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make; // the library file, or nothing
        bool ticked;
        QString caption; // on one line
    };
    const std::vector<Case> cases = {
        {"no library yet", [](const std::string&) {}, false, QStringLiteral("本地库为空")},
        {"an empty library", [](const std::string& path) { QVERIFY(openLibrary(path).error.ok()); }, false,
         QStringLiteral("本地库为空")},
        {"two articles", [](const std::string& path) { fillLibrary(path); }, true, QStringLiteral("本地库原创度")},
        {"not a library", [](const std::string& path) { writeFile(path, "an ordinary text file\n"); }, false,
         QStringLiteral("本地库不可用")},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const std::string location = dir.file("library.sqlite");
        c.make(location);
        const bool existed = std::filesystem::exists(location);
        auto window = makeMainWindow(dir, location, allEngineProfiles());
        QTRY_VERIFY2(window->libraryStateKnown(), c.name); // read off the window's thread
        const EngineCaptions& captions = libraryProfile().captions;
        auto* tick = window->findChild<QCheckBox*>(QString::fromUtf8(captions.checkBoxName));
        QVERIFY2(tick, c.name);
        QCOMPARE(tick->text(), QString::fromUtf8(captions.checkBox));
        QVERIFY2(tick->isChecked() == c.ticked, c.name);
        const QLabel* caption = window->label(QString::fromUtf8(captions.valueCaptionName));
        QCOMPARE(oneLine(caption->text()), c.caption);
        if (!c.ticked)
            QVERIFY2(caption->toolTip().contains(QStringLiteral("本地库")), c.name);
        // The web engines stay ticked at a first start.
        for (const EngineProfile& profile : engineProfiles())
            QVERIFY(window->findChild<QCheckBox*>(QString::fromUtf8(profile.captions.checkBoxName))->isChecked());
        // Looking does not make a library.
        QCOMPARE(std::filesystem::exists(location), existed);

        // An empty library gives no value even when ticked: its run is not started.
        if (!c.ticked && existed == false) {
            tick->setChecked(true);
            for (const EngineProfile& profile : engineProfiles())
                window->findChild<QCheckBox*>(QString::fromUtf8(profile.captions.checkBoxName))->setChecked(false);
            window->startChecks();
            QVERIFY(!window->checking());
            QCOMPARE(window->label(QString::fromUtf8(captions.valueLabelName))->text(), QString());
            QCOMPARE(oneLine(caption->text()), QStringLiteral("本地库为空"));

            // Articles added through the link 本地库 fill it: the caption is the value's again.
            tick->setChecked(false);
            writeFile(dir.path() / "one.txt", PassageA);
            LibraryWindow* library = window->openLibraryWindow();
            library->addPaths({QString::fromStdString(dir.file("one.txt"))});
            QTRY_VERIFY(!library->adding());
            QCOMPARE(oneLine(caption->text()), QStringLiteral("本地库原创度"));
            QVERIFY(tick->isChecked());
        }
    }
}

void LibraryWindowTest::checkAgainstTheLibraryAndOpenTheSource() {
    ScratchDir dir;
    const std::string location = dir.file("library.sqlite");
    fillLibrary(location);
    auto window = makeMainWindow(dir, location, {libraryProfile()});
    window->show();
    const EngineCaptions& captions = libraryProfile().captions;
    QTRY_VERIFY(window->findChild<QCheckBox*>(QString::fromUtf8(captions.checkBoxName))->isChecked());
    // Two segments of the first article's passage, two of the second's, two of neither.
    window->findChild<QPlainTextEdit*>(QStringLiteral("编辑框_待检测原创度内容"))
        ->setPlainText(QString::fromStdString(PassageA + PassageB + Unrelated));
    window->startChecks();
    QTRY_VERIFY_WITH_TIMEOUT(!window->checking(), 30000);
    QCOMPARE(window->label(QString::fromUtf8(captions.valueLabelName))->text(), QStringLiteral("33.33%"));

    ResultGrid* grid = window->grid(QString::fromUtf8(captions.gridName));
    QCOMPARE(grid->rowCount(), 7);
    const std::vector<LibraryArticle> articles = listed(location);
    QCOMPARE(articles.size(), std::size_t(2));
    struct Row {
        int row;
        QString title; // empty: no source
        std::int64_t id;
    };
    for (const Row& r : {Row{1, QString::fromStdString(TitleA), articles[0].id},
                         Row{2, QString::fromStdString(TitleA), articles[0].id},
                         Row{3, QString::fromStdString(TitleB), articles[1].id},
                         Row{4, QString::fromStdString(TitleB), articles[1].id}, Row{5, QString(), 0},
                         Row{6, QString(), 0}}) {
        QCOMPARE(grid->cellText(r.row, SourceColumn), r.title);
        QCOMPARE(grid->cellLink(r.row, SourceColumn),
                 r.title.isEmpty() ? QString() : QStringLiteral("library:%1").arg(r.id));
    }

    // The 来源 cell names the article by its title and file, never by its link.
    const QString tip = grid->table()->item(2, SourceColumn - 1)->toolTip();
    QVERIFY2(tip.contains(QString::fromStdString(TitleB)) && tip.contains(QString::fromStdString(SourceB)) &&
                 !tip.contains(QStringLiteral("library:")),
             qPrintable(tip));

    // A click on a 来源 opens the library article as text, not in a browser: captioned with its
    // title and file, the passage it shares with the checked article marked.
    const QString captionB = QStringLiteral("本地库文章：%1（second-article.txt）").arg(QString::fromStdString(TitleB));
    const auto checkShown = [&](QWidget* shown) {
        QCOMPARE(shown->windowTitle(), captionB);
        auto* text = shown->findChild<QPlainTextEdit*>(QStringLiteral("编辑框_本地库文章"));
        QVERIFY(text->isReadOnly());
        const QString whole = text->toPlainText();
        QVERIFY(whole.contains(QString::fromStdString(PassageB)));
        const QList<QTextEdit::ExtraSelection> marks = text->extraSelections();
        QVERIFY(!marks.isEmpty());
        QString marked;
        for (const QTextEdit::ExtraSelection& mark : marks)
            marked += mark.cursor.selectedText();
        QCOMPARE(marked, QString::fromStdString(PassageB));
        QCOMPARE(marks.front().cursor.selectionStart(), whole.indexOf(QString::fromStdString(PassageB)));
    };
    grid->table()->setCurrentCell(2, SourceColumn - 1); // the grid's row 3
    grid->handleClick();
    QWidget* shown = nullptr;
    QTRY_VERIFY((shown = window->findChild<QWidget*>(QStringLiteral("窗口_本地库文章"))) != nullptr);
    checkShown(shown);
    shown->close();
    QTRY_VERIFY(window->findChild<QWidget*>(QStringLiteral("窗口_本地库文章")) == nullptr);

    // The 来源 tab names each article's file as its site, and a click on its title opens it too.
    QTableWidget* sources = window->sourcesTab()->table();
    QTRY_COMPARE(sources->rowCount(), 2);
    int rowB = -1;
    for (int row = 0; row < sources->rowCount(); ++row) {
        const QString site = sources->item(row, SourceSiteColumn)->text();
        QVERIFY2(site == QStringLiteral("first-article.txt") || site == QStringLiteral("second-article.txt"),
                 qPrintable(site));
        QVERIFY(!sources->item(row, SourceTitleColumn)->toolTip().contains(QStringLiteral("library:")));
        if (site == QStringLiteral("second-article.txt"))
            rowB = row;
    }
    QVERIFY(rowB >= 0);
    QVERIFY(sources->item(rowB, SourceTitleColumn)->toolTip().contains(QString::fromStdString(SourceB)));
    auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("选择夹1"));
    tabs->setCurrentWidget(window->sourcesTab());
    QTest::mouseClick(sources->viewport(), Qt::LeftButton, {},
                      sources->visualItemRect(sources->item(rowB, SourceTitleColumn)).center());
    QTRY_VERIFY((shown = window->findChild<QWidget*>(QStringLiteral("窗口_本地库文章"))) != nullptr);
    checkShown(shown);

    // Emptied in its window, the library keeps no value from before beside 本地库为空.
    LibraryWindow* library = window->openLibraryWindow();
    library->table()->selectAll();
    library->removeSelected();
    QCOMPARE(oneLine(window->label(QString::fromUtf8(captions.valueCaptionName))->text()), QStringLiteral("本地库为空"));
    QCOMPARE(window->label(QString::fromUtf8(captions.valueLabelName))->text(), QString());
}

// A PostgreSQL server that takes connections and never answers holds neither the window's start
// nor its closing: the library's state is read on a thread of its own, and comes in when the server
// gives up.
void LibraryWindowTest::silentServerHoldsNeitherStartNorClose() {
    SilentServer server;
    QVERIFY(server.port() > 0);
    const std::string location =
        "postgresql://writer@127.0.0.1:" + std::to_string(server.port()) + "/library?connect_timeout=120";
    ScratchDir dir;
    const EngineCaptions& captions = libraryProfile().captions;
    {
        auto window = makeMainWindow(dir, location, allEngineProfiles());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(!window->libraryStateKnown());
        QCOMPARE(oneLine(window->label(QString::fromUtf8(captions.valueCaptionName))->text()),
                 QStringLiteral("本地库原创度"));
        QTest::qWait(50);
        QVERIFY(!window->libraryStateKnown());
    }
    // The window has gone and the reader has not given up on the server: nothing waited for it.
    QTRY_VERIFY(server.accepted() >= 1);
    QVERIFY(server.clientsStillWaiting());

    auto window = makeMainWindow(dir, location, allEngineProfiles());
    QVERIFY(!window->libraryStateKnown());
    server.close(); // the server goes: the reader's connection fails
    QTRY_VERIFY_WITH_TIMEOUT(window->libraryStateKnown(), 30000);
    QCOMPARE(oneLine(window->label(QString::fromUtf8(captions.valueCaptionName))->text()),
             QStringLiteral("本地库不可用"));
}

// 添加文件夹… and 添加文件… open in the user's documents (home without them), never in the folder
// the program runs in, and later where the user last took files from.
void LibraryWindowTest::addingStartsInTheUsersFolders() {
    ScratchDir dir;
    struct Back { // to the folder the test ran in, however it ends
        QString folder = QDir::currentPath();
        ~Back() { QDir::setCurrent(folder); }
    } back;
    QDir::setCurrent(QString::fromStdString(dir.path().string()));
    std::filesystem::create_directories(dir.path() / "articles");
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty() || !QDir(documents).exists())
        documents = QDir::homePath();
    LibraryWindow window(dir.file("library.sqlite"));
    window.show();
    const auto openDialog = [&](const char* button, const char* name) -> QFileDialog* {
        QTest::mouseClick(window.findChild<QPushButton*>(QString::fromUtf8(button)), Qt::LeftButton);
        QFileDialog* dialog = nullptr;
        [&] { QTRY_VERIFY((dialog = window.findChild<QFileDialog*>(QString::fromUtf8(name))) != nullptr); }();
        return dialog;
    };
    for (const auto& [button, name] : {std::pair{"按钮_添加文件夹", "添加文件夹对话框"}, std::pair{"按钮_添加文件", "添加文件对话框"}}) {
        QFileDialog* dialog = openDialog(button, name);
        QVERIFY(dialog);
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(documents).canonicalPath());
        dialog->reject();
        QTRY_VERIFY(window.findChild<QFileDialog*>(QString::fromUtf8(name)) == nullptr);
    }
    const QString articles = QString::fromStdString((dir.path() / "articles").string());
    QFileDialog* dialog = openDialog("按钮_添加文件夹", "添加文件夹对话框");
    QVERIFY(dialog);
    emit dialog->fileSelected(articles);
    dialog->reject();
    QTRY_VERIFY(!window.adding());
    dialog = openDialog("按钮_添加文件", "添加文件对话框");
    QVERIFY(dialog);
    QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(articles).canonicalPath());
    dialog->reject();
}

void LibraryWindowTest::damagedLibraryIsToldAndLeftAsItWas() {
    const std::string sqliteHeader("SQLite format 3\0", 16);
    const std::vector<std::pair<const char*, std::string>> files = {
        {"a text file", "这不是数据库，只是一个文本文件。\n"},
        {"a damaged database", sqliteHeader + std::string(4080, '\x5a')},
    };
    for (const auto& [name, bytes] : files) {
        ScratchDir dir;
        const std::string location = dir.file("library.sqlite");
        writeFile(location, bytes);

        {
            LibraryWindow window(location);
            window.show();
            QVERIFY2(window.messages().contains(QStringLiteral("本地库无法使用")), name);
            QVERIFY(!window.findChild<QPushButton*>(QStringLiteral("按钮_添加文件"))->isEnabled());
            QVERIFY(!window.findChild<QPushButton*>(QStringLiteral("按钮_添加文件夹"))->isEnabled());
            QCOMPARE(window.articleCount(), -1);
        }
        // A check with the library ticked ends with the library's fault in a box.
        auto main = makeMainWindow(dir, location, {libraryProfile()});
        main->show();
        main->findChild<QCheckBox*>(QString::fromUtf8(libraryProfile().captions.checkBoxName))->setChecked(true);
        main->startChecks();
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = visibleBox(main.get())) != nullptr);
        QVERIFY2(box->text().contains(QStringLiteral("本地库无法使用")), qPrintable(box->text()));
        box->accept();
        QTRY_VERIFY(!main->checking());
        main.reset();

        QVERIFY2(readAll(location) == bytes, name);
        QVERIFY(!std::filesystem::exists(location + "-wal") || readAll(location + "-wal").empty());
    }
}

void LibraryWindowTest::batchAddsEachArticleAfterItsCheck() {
    ScratchDir dir;
    const auto in = dir.path() / "in";
    std::filesystem::create_directories(in);
    writeFile(in / "a.txt", PassageA);
    writeFile(in / "b.txt", utf8ToGbk(PassageB));
    // a's passage again, its halves swapped: each segment found in the library by then.
    writeFile(in / "c.txt", PassageA.substr(PassageA.size() / 2) + PassageA.substr(0, PassageA.size() / 2));
    const std::string location = dir.file("library.sqlite");

    BatchWindowOptions options;
    options.profiles = {libraryProfile()};
    options.ticked = {true};
    options.settingsPath = writeSettings(dir);
    options.libraryLocation = location;
    options.opener = [](const QString&) {};
    BatchWindow window(std::move(options));
    window.setSource(QString::fromStdString(in.string()));
    window.setOutFolder(QString::fromStdString(dir.file("out")));
    window.show();
    auto* tick = window.findChild<QCheckBox*>(QStringLiteral("选择框_检测后加入本地库"));
    QVERIFY(tick);
    QVERIFY(!tick->isChecked());
    tick->setChecked(true);
    window.start();
    QTRY_VERIFY_WITH_TIMEOUT(!window.running(), 60000);

    const std::vector<LibraryArticle> articles = listed(location);
    QStringList sources;
    for (const LibraryArticle& article : articles)
        sources << QString::fromStdString(article.source);
    QCOMPARE(sources, (QStringList{QString::fromStdString((in / "a.txt").string()),
                                   QString::fromStdString((in / "b.txt").string()),
                                   QString::fromStdString((in / "c.txt").string())}));
    QVERIFY(window.findChild<QLabel*>(QStringLiteral("标签_批量进度"))->text().contains(QStringLiteral("新加入 3 篇")));
    // c was checked against the library after a went in: its segments are a's.
    auto* table = window.findChild<QTableWidget*>(QStringLiteral("表格_批量"));
    QVERIFY2(table->item(2, BatchEngineColumn)->text().startsWith(QStringLiteral("0%")),
             qPrintable(table->item(2, BatchEngineColumn)->text()));
}

GUI_TEST_MAIN(LibraryWindowTest)
#include "library_window_test.moc"
