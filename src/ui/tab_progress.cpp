#include "ui/tab_progress.h"

#include <QEvent>
#include <QTabBar>
#include <QTabWidget>

TabProgress::TabProgress(QTabWidget* tabs) : QObject(tabs), tabs_(tabs) {
    for (int i = 0; i < tabs_->count(); ++i)
        state_.push_back({tabs_->tabText(i)});
    timer_.setSingleShot(true);
    timer_.setInterval(RefreshInterval);
    connect(&timer_, &QTimer::timeout, this, &TabProgress::refresh);
    tabs_->installEventFilter(this);
}

QString TabProgress::caption(const QString& name, int row, int total, int waitSeconds) {
    const QString all = QString::number(total);
    QString text =
        QStringLiteral("%1 %2/%3").arg(name).arg(row, static_cast<int>(all.size()), 10, QChar(0x2007)).arg(all);
    if (waitSeconds > 0)
        text += QStringLiteral(" · 等待 %1 s").arg(waitSeconds);
    return text;
}

int TabProgress::waitSeconds(const Tab& tab) {
    const auto left = tab.pauseEnd - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero())
        return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::seconds>(left).count());
}

// A new caption makes the tab bar ask its tab widget for a new layout, and the tab widget answers
// every such request by repainting itself whole, the page of rows included (as QTabWidget's own
// setTabText does, which refresh() therefore leaves aside). When the tab bar's size did not
// change the layout would come out the same, so the request is dropped.
bool TabProgress::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tabs_ && event->type() == QEvent::LayoutRequest && layoutUnchanged_) {
        layoutUnchanged_ = false;
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void TabProgress::runStarted(int tab, int segmentTotal) {
    if (tab < 0 || tab >= static_cast<int>(state_.size()))
        return;
    Tab& t = state_[static_cast<std::size_t>(tab)];
    t.running = true;
    t.row = 0;
    t.total = segmentTotal;
    layoutUnchanged_ = false; // the caption's width changes: the tab widget lays itself out
    tabs_->setTabText(tab, caption(t.name, t.row, t.total));
}

void TabProgress::segmentStarted(int tab, int row) {
    if (tab < 0 || tab >= static_cast<int>(state_.size()))
        return;
    Tab& t = state_[static_cast<std::size_t>(tab)];
    t.row = row;
    t.pauseEnd = {};
    if (!timer_.isActive())
        timer_.start();
}

void TabProgress::pauseStarted(int tab, std::chrono::milliseconds length) {
    if (tab < 0 || tab >= static_cast<int>(state_.size()) || length < ShownPause)
        return;
    Tab& t = state_[static_cast<std::size_t>(tab)];
    if (!t.running)
        return;
    t.pauseEnd = std::chrono::steady_clock::now() + length;
    refresh(); // at once: the pause is news, not one more row
}

void TabProgress::runFinished(int tab) {
    if (tab < 0 || tab >= static_cast<int>(state_.size()))
        return;
    Tab& t = state_[static_cast<std::size_t>(tab)];
    t.running = false;
    t.pauseEnd = {};
    layoutUnchanged_ = false;
    tabs_->setTabText(tab, t.name);
}

void TabProgress::refresh() {
    QTabBar* bar = tabs_->tabBar();
    const QSize sizeBefore = bar->sizeHint();
    bool changed = false;
    bool waiting = false;
    for (std::size_t i = 0; i < state_.size(); ++i) {
        const Tab& t = state_[i];
        if (!t.running)
            continue;
        const int wait = waitSeconds(t);
        waiting = waiting || wait > 0;
        const QString text = caption(t.name, t.row, t.total, wait);
        if (bar->tabText(static_cast<int>(i)) != text) {
            bar->setTabText(static_cast<int>(i), text); // QTabWidget::setTabText would lay out and repaint it all
            changed = true;
        }
    }
    layoutUnchanged_ = changed && bar->isVisible() && bar->sizeHint() == sizeBefore;
    // A pause counts down, and its caption goes when it has passed.
    if (waiting && !timer_.isActive())
        timer_.start();
}
