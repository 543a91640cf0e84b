// A result grid on screen taking the rows of a long check: every segment's row appended with its
// number and text, then its hits and query address, as a run writes them. Prints how long the
// window thread was busy with them and the longest stretch it spent without returning to its event
// loop, with the accessibility interface in use (as for a screen-reader user) and without; when the
// table first painted a row; and, with the bridge on a bus, the longest a screen reader's request to
// it waited (GRID_BENCH_LISTEN=1: the requester also registers for every event, as a reader does).
//
//   grid_bench [segments]                  (default 1374)
// Under X with the accessibility bridge: QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb,
// in a D-Bus session whose accessibility bus runs before the bench starts (the bridge joins only a
// running bus):
//   dbus-run-session -- sh -c 'dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus
//   org.a11y.Bus.GetAddress >/dev/null && xvfb-run -a grid_bench'
// Elsewhere the accessibility interface is switched on in-process, with a listener that asks for
// every cell an event names, as the bridge does.

#include "checks/check_run.h"
#include "grid_watch.h"
#include "ui/result_grid.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// What the runs' queue hands the window in one slice: calls for at most this long, then the event
// loop gets its turn (see RunLink).
constexpr qint64 SliceMilliseconds = 8;

struct Figures {
    double totalMs = 0;
    double longestMs = 0;
    double clearMs = 0;          // clearing the previous check's rows, one call
    double firstRowMs = -1;      // from the first append until the table painted a row
    double longestRequestMs = 0; // the longest wait of a request to the accessibility bridge
};

// Rows as the runs write them: first every segment's number and text in a burst (a long article's
// rows appended at once), then each row's hits and address. Each slice runs the calls it can in
// SliceMilliseconds, like the runs' queue; a stretch is the slice and the event processing after it.
Figures fill(ResultGrid& grid, int segments, FirstRowWatch& firstRow, BridgeProbe* probe) {
    QElapsedTimer clear;
    clear.start();
    grid.clearGrid(); // the previous check's rows
    QCoreApplication::processEvents();
    const QString text = QStringLiteral("春天的早晨空气清新，鸟儿在枝头欢快地歌唱。小河里的水哗哗地流着，");
    Figures figures;
    figures.longestMs = figures.clearMs = static_cast<double>(clear.nsecsElapsed()) / 1e6;
    int next = 0;
    const int calls = segments * 2;
    firstRow.start();
    if (probe)
        probe->reset();
    while (next < calls) {
        QElapsedTimer slice;
        slice.start();
        while (next < calls && slice.elapsed() < SliceMilliseconds) {
            const int row = next % segments + 1;
            if (next < segments) {
                grid.appendRow(QString::number(row), row);
                grid.setCellText(row, 1, text);
            } else {
                grid.setCellNumber(row, 2, 0);
                grid.setCellText(row, 3, QStringLiteral("http://127.0.0.1/s?wd=%1").arg(row));
                grid.setCellTextColour(row, 3, row, 3, AddressColour);
            }
            ++next;
        }
        QCoreApplication::processEvents(); // paints, and the bridge's own work
        const double ms = static_cast<double>(slice.nsecsElapsed()) / 1e6;
        figures.totalMs += ms;
        figures.longestMs = std::max(figures.longestMs, ms);
    }
    // The table paints the rows when the event loop next runs, if the last slice has not.
    QElapsedTimer painted;
    painted.start();
    while (firstRow.seconds() < 0 && painted.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    figures.firstRowMs = firstRow.seconds() * 1e3;
    // A request sent while the grid filled is answered once the window's thread is back.
    while (probe && probe->requests() == 0 && painted.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (probe)
        figures.longestRequestMs = probe->longestMs();
    return figures;
}

// In-process stand-in for a screen reader that follows the grid: reads every cell whose data
// changed, which creates and caches the cell's accessible interface, as a reader asking through
// the bridge does.
int listened = 0;
void eventListener(QAccessibleEvent* event) {
    ++listened;
    if (event->type() != QAccessible::TableModelChanged)
        return;
    auto* change = static_cast<QAccessibleTableModelChangeEvent*>(event);
    QAccessibleInterface* iface = event->accessibleInterface();
    if (change->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged || !iface ||
        !iface->tableInterface())
        return;
    for (int row = change->firstRow(); row <= change->lastRow(); ++row) {
        for (int column = change->firstColumn(); column <= change->lastColumn(); ++column) {
            if (QAccessibleInterface* cell = iface->tableInterface()->cellAt(row, column))
                (void)cell->text(QAccessible::Name);
        }
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int segments = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1374;
    ResultGrid grid;
    grid.resize(676, 400);
    grid.setUpGrid();
    grid.show();
    // The bridge connects to the accessibility bus in the background.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    const bool bridge = QAccessible::isActive();
    FirstRowWatch firstRow;
    firstRow.watch(grid.findChild<QTableWidget*>());
    // A screen reader's requests, when the bridge is on a bus; with GRID_BENCH_LISTEN set, it also
    // listens to every event.
    const bool listen = qEnvironmentVariableIsSet("GRID_BENCH_LISTEN");
    BridgeProbe probe;
    BridgeProbe* const requests = bridge && probe.start(listen) ? &probe : nullptr;
    std::printf("%d segments, platform %s, accessibility bridge %s\n", segments, qPrintable(app.platformName()),
                bridge ? "active" : "not active (start it: see above)");
    // First row shown: from the first append until the table paints a row (goal: under 1 s); a
    // request: the longest a screen reader's request to the bridge waited while the grid filled.
    const auto print = [requests](const char* caption, const Figures& figures) {
        std::printf("%s busy %8.1f ms, longest stretch %6.1f ms, clearing %6.1f ms, first row shown %6.1f ms", caption,
                    figures.totalMs, figures.longestMs, figures.clearMs, figures.firstRowMs);
        if (requests)
            std::printf(", request %6.1f ms (%d)", figures.longestRequestMs, requests->requests());
        std::printf("\n");
    };
    fill(grid, segments, firstRow, requests);
    print("as it is:                ", fill(grid, segments, firstRow, requests));
    if (bridge) {
        // A reader that reads every cell as it changes, in place of the bridge's own reports.
        QAccessible::installUpdateHandler(eventListener);
        fill(grid, segments, firstRow, requests);
        print("with a reader following: ", fill(grid, segments, firstRow, requests));
        std::printf("(goal: longest stretch under 100 ms)\n");
    }
    std::printf("%d events\n", listened);
    return 0;
}
