#pragma once
// The engines' tabs while their runs go on: "百度 12/79" (the segment under way of the segments in
// all), the plain name again when the run ends. The captions change at most every RefreshInterval,
// so that a fast run does not relay the tab bar out for every segment. The row is padded to the
// total's width, so that during a run a caption keeps its width; a change that leaves the tab
// bar's size as it was repaints the tab bar only, not the whole tab widget with the page in it.
// While a run waits before its next query (a pace or back-off of a second or more) the caption says
// so and counts down: "百度 12/79 · 等待 8 s".

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <vector>

class QTabWidget;

class TabProgress : public QObject {
public:
    static constexpr std::chrono::milliseconds RefreshInterval{250};

    // The tabs' captions as they are now are the plain ones.
    explicit TabProgress(QTabWidget* tabs);

    void runStarted(int tab, int segmentTotal);
    void segmentStarted(int tab, int row);
    // The run waits `length` before its next query; shown until it has passed, the next segment
    // starts or the run ends.
    void pauseStarted(int tab, std::chrono::milliseconds length);
    // The plain caption again, at once.
    void runFinished(int tab);

    // "百度 12/79"; the row padded with figure spaces (as wide as a digit) to the total's digits.
    // With seconds still to wait: "百度 12/79 · 等待 8 s".
    static QString caption(const QString& name, int row, int total, int waitSeconds = 0);
    // Pauses shorter than this are not shown: they would only flicker.
    static constexpr std::chrono::milliseconds ShownPause{1000};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Tab {
        QString name;
        bool running = false;
        int row = 0;
        int total = 0;
        std::chrono::steady_clock::time_point pauseEnd{}; // the pause under way ends then
    };
    // The seconds left of the tab's pause, rounded up; 0 when none.
    static int waitSeconds(const Tab& tab);
    void refresh();

    QTabWidget* tabs_;
    std::vector<Tab> state_;
    QTimer timer_;
    // The tab bar asked for a new layout only because its captions changed, at the same size.
    bool layoutUnchanged_ = false;
};
