// Closing the window program after a finished check and a click on an address, many times in a row.
// Each round is a process of its own that lives as the program does (the real network stop, the
// real opener, the application's own ending); this test starts the rounds, times each from the
// close to the end of its process, and takes thread dumps of a round that hangs.
//
//   ui_close_test            runs the rounds (ORIGINALITY_CLOSE_ROUNDS, default 20)
//   ui_close_test --round    one round
// With ORIGINALITY_CLOSE_UNGUARDED set the rounds end without the program's limit on its ending,
// and a round still alive a second after its close is dumped; ORIGINALITY_CLOSE_BROWSER takes
// Baidu's pages through the built-in browser.

#include "gui_test_support.h"

#include "checks/check_run.h"
#include "config/check_settings.h"
#include "ui/main_window.h"
#include "ui/quit_guard.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace {

constexpr int HangMilliseconds = 15000;

// One round: the program's window, a check of Baidu and Sogou against a server on 127.0.0.1, a
// click on a query address, then the window closed as by Alt+F4; the process ends as the program
// does, when the event loop returns. With --stuck, something in the shut-down after the event loop
// never finishes; with --stuck-closing, the window's thread is stuck right after the close.
int round(int argc, char* argv[], const QByteArray& mode) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (!qEnvironmentVariableIsSet("ORIGINALITY_CLOSE_UNGUARDED"))
        endSoonAfterQuit(app);
    LoopbackServer server(LoopbackServer::everyGet([](const httplib::Request& request, httplib::Response& response) {
        if (request.path == "/s")
            response.set_content("<html><div id=\"content_left\"><ul class=\"result\"><li><em>" +
                                     request.get_param_value("wd") + "</em></li></ul></div></html>",
                                 "text/html; charset=gbk");
        else
            response.set_content("<html><div class=\"results\"><div "
                                 "id=\"rso\"><div class=\"vrwrap g\"><em><!--red_beg-->另外一段话<!--red_end--></em></div></div></html>",
                                 "text/html; charset=utf-8");
    }));
    QTemporaryDir dir;
    MainWindowOptions options; // the real opener
    for (EngineProfile& profile : options.profiles) {
        profile.searchHost = server.host();
        profile.scheme = "http";
    }
    options.settingsPath = QDir(dir.path()).filePath(QString::fromUtf8(SettingsFileName)).toStdString();
    options.advertAddress = QStringLiteral("about:blank");
    // ORIGINALITY_CLOSE_BROWSER: Baidu's pages through the built-in browser, and the browser box's
    // page unreachable (as offline): more of the web engine alive at the close.
    if (qEnvironmentVariableIsSet("ORIGINALITY_CLOSE_BROWSER")) {
        options.advertAddress = QStringLiteral("http://127.0.0.1:%1/").arg(refusedPort());
        QFile settings(QString::fromStdString(options.settingsPath));
        if (settings.open(QIODevice::WriteOnly))
            settings.write(QStringLiteral("[网络]\r\n百度路线=browser\r\n").toLocal8Bit());
        options.browser.cookieFilePath = QDir(dir.path()).filePath(QStringLiteral("cookies.txt")).toStdString();
        options.browser.storagePath = QDir(dir.path()).filePath(QStringLiteral("webengine"));
    }
    int status = 0;
    {
        MainWindow window(std::move(options));
        window.showMaximized();
        QTimer::singleShot(0, &window, [&window, &status, mode] {
            auto fail = [&status](const char* what) {
                std::fprintf(stderr, "round: %s\n", what);
                status = 1;
                QCoreApplication::exit(1);
            };
            window.findChild<QPlainTextEdit*>(QStringLiteral("编辑框_待检测原创度内容"))
                ->setPlainText(QStringLiteral("春天的早晨空气清新，鸟儿在枝头欢快地歌唱").repeated(5));
            for (QCheckBox* box : window.findChildren<QCheckBox*>()) {
                const QString name = box->objectName();
                box->setChecked(name == QStringLiteral("选择框_查百度") || name == QStringLiteral("选择框_查搜狗"));
            }
            QPushButton* start = window.startButton();
            QTest::mouseClick(start, Qt::LeftButton);
            if (!QTest::qWaitFor([&window] { return !window.checking(); }, 20000))
                return fail("the check did not finish");
            ResultGrid* grid = window.grid(QStringLiteral("高级表格_原创度"));
            QTableWidget* table = grid->table();
            const QRect cell = table->visualRect(table->model()->index(0, 2));
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
            if (grid->cellTextColour(1, 3) != OpenedAddressColour)
                return fail("the click opened no address");
            QTest::qWait(50);
            std::printf("closing\n");
            std::fflush(stdout);
            window.close(); // the last window: the event loop returns
            if (mode == "--stuck-closing")
                std::this_thread::sleep_for(std::chrono::minutes(1));
        });
        const int loop = app.exec();
        status = status ? status : loop;
        if (mode == "--stuck")
            std::this_thread::sleep_for(std::chrono::minutes(1));
    }
    return status;
}

// Thread dumps of a process, through the debugger when there is one.
QString threadDumps(qint64 pid) {
    QProcess gdb;
    gdb.start(QStringLiteral("gdb"), {QStringLiteral("-p"), QString::number(pid), QStringLiteral("-batch"),
                                      QStringLiteral("-ex"), QStringLiteral("thread apply all bt")});
    if (!gdb.waitForFinished(60000))
        return QStringLiteral("(no thread dumps: gdb did not finish)");
    return QString::fromLocal8Bit(gdb.readAllStandardOutput());
}

} // namespace

class CloseTest : public QObject {
    Q_OBJECT
private slots:
    void closeAfterOpeningAnAddress_data();
    void closeAfterOpeningAnAddress();
};

void CloseTest::closeAfterOpeningAnAddress_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("rounds");
    const int rounds = qEnvironmentVariableIsSet("ORIGINALITY_CLOSE_ROUNDS")
                           ? qEnvironmentVariableIntValue("ORIGINALITY_CLOSE_ROUNDS")
                           : 20;
    QTest::newRow("ordinary shut-down") << QStringLiteral("--round") << rounds;
    // A part of the shut-down that waits on something forever still lets the program end.
    QTest::newRow("stuck shut-down") << QStringLiteral("--stuck") << 2;
    QTest::newRow("stuck right after the close") << QStringLiteral("--stuck-closing") << 2;
}

void CloseTest::closeAfterOpeningAnAddress() {
    QFETCH(QString, mode);
    QFETCH(int, rounds);
    // The desktop's opener starts this "browser" with each address.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("BROWSER"), qEnvironmentVariable("TEST_BROWSER", QStringLiteral("true")));
    QList<qint64> closeTimes;
    for (int r = 1; r <= rounds; ++r) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QCoreApplication::applicationFilePath(), {mode});
        QVERIFY(process.waitForStarted());
        QElapsedTimer sinceClose;
        QByteArray out;
        QVERIFY(QTest::qWaitFor(
            [&] {
                out += process.readAllStandardOutput();
                return out.contains("closing\n") || process.state() == QProcess::NotRunning;
            },
            60000));
        sinceClose.start();
        // waitForFinished is false for a process that has already ended.
        auto endsWithin = [&process](int milliseconds) {
            return process.state() == QProcess::NotRunning || process.waitForFinished(milliseconds);
        };
        // Without the program's own limit on its ending (ORIGINALITY_CLOSE_UNGUARDED, to look for
        // what is slow), a round still alive a second after its close is dumped, then waited for.
        if (qEnvironmentVariableIsSet("ORIGINALITY_CLOSE_UNGUARDED") && !endsWithin(1000))
            qWarning("round %d: still running a second after its close\n%s", r,
                     qPrintable(threadDumps(process.processId())));
        if (!endsWithin(HangMilliseconds)) {
            const QString dumps = threadDumps(process.processId());
            process.kill();
            process.waitForFinished();
            QFAIL(qPrintable(QStringLiteral("round %1: the program did not end %2 ms after its window closed\n%3")
                                 .arg(r)
                                 .arg(HangMilliseconds)
                                 .arg(dumps)));
        }
        closeTimes.append(sinceClose.elapsed());
        QVERIFY2(out.contains("closing\n"), qPrintable(QString::fromLocal8Bit(process.readAllStandardError())));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
    }
    std::sort(closeTimes.begin(), closeTimes.end());
    qInfo("%s, %d rounds: from close to the end of the process %lld ms median, %lld ms longest", qPrintable(mode),
          rounds, closeTimes.at(closeTimes.size() / 2), closeTimes.last());
}

int main(int argc, char* argv[]) {
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "--round" || mode == "--stuck" || mode == "--stuck-closing")
        return round(argc, argv, mode);
    QApplication app(argc, argv);
    CloseTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "close_test.moc"
