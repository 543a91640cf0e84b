// The link between run threads and the window's thread, without any widget: updates from several
// threads arrive on the window's thread in each thread's order, each question gets its own answer,
// and a detached link answers every open question with Cancel and carries nothing more.

#include "ui/run_link.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

class RunLinkTest : public QObject {
    Q_OBJECT
private slots:
    void updatesArriveInOrderOnTheWindowThread();
    void eachQuestionGetsItsOwnAnswer();
    void detachAnswersOpenQuestionsAndDropsLaterWork();
    void aRunGivesWayAndTheWindowKeepsItsPriority();
};

namespace {

// Joins the threads on every way out of a test, after the link has let them go.
struct Workers {
    std::shared_ptr<RunLink> link;
    std::vector<std::thread> threads;
    ~Workers() {
        link->detach();
        for (std::thread& t : threads) {
            if (t.joinable())
                t.join();
        }
    }
};

} // namespace

void RunLinkTest::updatesArriveInOrderOnTheWindowThread() {
    QObject window;
    Workers workers{std::make_shared<RunLink>(&window), {}};
    constexpr int Threads = 4;
    constexpr int Updates = 5000;
    std::vector<int> next(Threads, 0); // touched on the window's thread only
    std::atomic<int> outOfOrder{0};
    std::atomic<int> offThread{0};
    QThread* windowThread = QThread::currentThread();
    for (int t = 0; t < Threads; ++t) {
        workers.threads.emplace_back([&, t] {
            for (int i = 0; i < Updates; ++i) {
                workers.link->post([&, t, i] {
                    if (QThread::currentThread() != windowThread)
                        ++offThread;
                    if (next[static_cast<std::size_t>(t)] != i)
                        ++outOfOrder;
                    next[static_cast<std::size_t>(t)] = i + 1;
                });
            }
        });
    }
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(next.begin(), next.end(), [](int n) { return n == Updates; }), 20000);
    QCOMPARE(outOfOrder.load(), 0);
    QCOMPARE(offThread.load(), 0);
}

void RunLinkTest::eachQuestionGetsItsOwnAnswer() {
    QObject window;
    Workers workers{std::make_shared<RunLink>(&window), {}};
    constexpr int Threads = 4;
    std::array<std::atomic<int>, Threads> answers{};
    std::atomic<int> finished{0};
    for (int t = 0; t < Threads; ++t) {
        workers.threads.emplace_back([&, t] {
            std::shared_ptr<PendingAnswer> answer = workers.link->newAnswer();
            // The window answers a moment later, OK for even threads.
            workers.link->post([answer, t] { QTimer::singleShot(10 * t, [answer, t] { answer->give(t % 2 == 0); }); });
            answers[static_cast<std::size_t>(t)] = answer->wait() ? 1 : 2;
            ++finished;
        });
    }
    QTRY_COMPARE_WITH_TIMEOUT(finished.load(), Threads, 20000);
    for (int t = 0; t < Threads; ++t)
        QCOMPARE(answers[static_cast<std::size_t>(t)].load(), t % 2 == 0 ? 1 : 2);
}

void RunLinkTest::detachAnswersOpenQuestionsAndDropsLaterWork() {
    QObject window;
    Workers workers{std::make_shared<RunLink>(&window), {}};
    std::atomic<int> answered{-1};
    std::atomic<bool> asked{false};
    workers.threads.emplace_back([&] {
        std::shared_ptr<PendingAnswer> answer = workers.link->newAnswer();
        asked = true;
        answered = answer->wait() ? 1 : 0;
    });
    QTRY_VERIFY(asked.load());
    workers.link->detach();
    workers.threads[0].join();
    QCOMPARE(answered.load(), 0);
    int ran = 0;
    QVERIFY(!workers.link->post([&ran] { ++ran; }));
    QVERIFY(!workers.link->newAnswer());
    QCoreApplication::processEvents();
    QCOMPARE(ran, 0);
}

// Niceness belongs to each thread: the run's thread (and what it starts) gives way, the window's
// thread and the process's other threads keep theirs.
void RunLinkTest::aRunGivesWayAndTheWindowKeepsItsPriority() {
    auto niceness = [] {
        return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    };
    const int window = niceness();
    int run = window;
    int started = window;
    int second = window;
    std::thread([&] {
        yieldToWindowThread();
        run = niceness();
        std::thread([&] { started = niceness(); }).join();
        yieldToWindowThread(); // called again, it stays as it is
        second = niceness();
    }).join();
    QCOMPARE(niceness(), window);
    // (A window thread already at the runs' niceness or beyond has nothing to give way to.)
    QVERIFY2(run > window || window >= 10, qPrintable(QStringLiteral("%1 / %2").arg(run).arg(window)));
    QCOMPARE(started, run);
    QCOMPARE(second, run);
    int other = -100;
    std::thread([&] { other = niceness(); }).join();
    QCOMPARE(other, window);
}

QTEST_GUILESS_MAIN(RunLinkTest)
#include "run_link_test.moc"
