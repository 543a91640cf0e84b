#include "ui/tab_progress.h"

#include <QTabWidget>

TabProgress::TabProgress(QTabWidget* tabs) : QObject(tabs), tabs_(tabs) {
    for (int i = 0; i < tabs_->count(); ++i)
        state_.push_back({tabs_->tabText(i)});
    timer_.setSingleShot(true);
    timer_.setInterval(RefreshInterval);
    connect(&timer_, &QTimer::timeout, this, &TabProgress::refresh);
}

QString TabProgress::caption(const QString& name, int row, int total) {
    return QStringLiteral("%1 %2/%3").arg(name).arg(row).arg(total);
}

void TabProgress::runStarted(int tab, int segmentTotal) {
    if (tab < 0 || tab >= static_cast<int>(state_.size()))
        return;
    Tab& t = state_[static_cast<std::size_t>(tab)];
    t.running = true;
    t.row = 0;
    t.total = segmentTotal;
    tabs_->setTabText(tab, caption(t.name, t.row, t.total));
}

void TabProgress::segmentStarted(int tab, int row) {
    if (tab < 0 || tab >= static_cast<int>(state_.size()))
        return;
    state_[static_cast<std::size_t>(tab)].row = row;
    if (!timer_.isActive())
        timer_.start();
}

void TabProgress::runFinished(int tab) {
    if (tab < 0 || tab >= static_cast<int>(state_.size()))
        return;
    Tab& t = state_[static_cast<std::size_t>(tab)];
    t.running = false;
    tabs_->setTabText(tab, t.name);
}

void TabProgress::refresh() {
    for (std::size_t i = 0; i < state_.size(); ++i) {
        const Tab& t = state_[i];
        if (!t.running)
            continue;
        const QString text = caption(t.name, t.row, t.total);
        if (tabs_->tabText(static_cast<int>(i)) != text)
            tabs_->setTabText(static_cast<int>(i), text);
    }
}
