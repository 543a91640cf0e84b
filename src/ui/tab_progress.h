#pragma once
// The engines' tabs while their runs go on: "百度 12/79" (the segment under way of the segments in
// all), the plain name again when the run ends. The captions change at most every RefreshInterval,
// so that a fast run does not relay the tab bar out for every segment.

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
    // The plain caption again, at once.
    void runFinished(int tab);

    // "百度 12/79".
    static QString caption(const QString& name, int row, int total);

private:
    struct Tab {
        QString name;
        bool running = false;
        int row = 0;
        int total = 0;
    };
    void refresh();

    QTabWidget* tabs_;
    std::vector<Tab> state_;
    QTimer timer_;
};
