#pragma once
// What a user of the benchmarks' windows sees: when a grid first shows a row, and how long a
// screen reader's request to the accessibility bridge waits for the window's thread.

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QTableWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

// Notes when one of the watched tables first paints with a row in it: the moment the user sees a
// check's first row. The table is watched, not its grid, whose rowCount() counts rows still waiting
// to go into the table. Window's thread only.
class FirstRowWatch : public QObject {
public:
    void watch(QTableWidget* table) {
        tables_.push_back(table);
        table->viewport()->installEventFilter(this);
    }
    // Counting starts now; seconds() is negative until a row has been painted since.
    void start() {
        clock_.start();
        seconds_ = -1;
    }
    double seconds() const { return seconds_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && seconds_ < 0 && clock_.isValid()) {
            for (QTableWidget* table : tables_) {
                if (table->viewport() == watched && table->rowCount() > 0)
                    seconds_ = static_cast<double>(clock_.nsecsElapsed()) / 1e9;
            }
        }
        return false;
    }

private:
    QElapsedTimer clock_;
    double seconds_ = -1;
    std::vector<QTableWidget*> tables_;
};

// A screen reader's requests to this process's accessibility bridge: from a thread of its own, on
// a connection of its own to the accessibility bus, it asks the application's root object for its
// child count every 20 ms and keeps the longest wait for an answer. The bridge answers on the
// window's thread, so a wait is the time that thread spends away from its event loop (or inside
// the bridge). Only under a running accessibility bus with the bridge registered (see the benches'
// instructions); elsewhere start() says false.
class BridgeProbe {
public:
    ~BridgeProbe() { stop(); }

    // Window's thread. Finds this application on the accessibility bus (up to 3 s of events for it
    // to register); false when there is no bus or no application on it. With `listen`, the probe
    // also registers for every object, window and focus event, as a screen reader does: the bridge
    // then sends them, where with nobody listening it leaves them out.
    bool start(bool listen) {
        const QDBusMessage addressCall =
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
        const QDBusMessage address = QDBusConnection::sessionBus().call(addressCall, QDBus::Block, 2000);
        if (address.type() != QDBusMessage::ReplyMessage || address.arguments().isEmpty())
            return false;
        QDBusConnection bus =
            QDBusConnection::connectToBus(address.arguments().at(0).toString(), QStringLiteral("grid_watch_probe"));
        if (!bus.isConnected())
            return false;
        for (const char* event : {"object:", "window:", "focus:"}) {
            if (!listen)
                break;
            QDBusMessage registration = QDBusMessage::createMethodCall(
                QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
                QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
            registration << QString::fromLatin1(event) << QStringList() << QString();
            bus.call(registration, QDBus::Block, 2000);
        }
        for (int attempt = 0; attempt < 30 && application_.isEmpty(); ++attempt) {
            application_ = findApplication(bus);
            if (application_.isEmpty())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 100); // the bridge registers meanwhile
        }
        if (application_.isEmpty())
            return false;
        running_ = true;
        thread_ = std::thread([this, bus] { probe(bus); });
        return true;
    }
    bool started() const { return running_; }
    void stop() {
        running_ = false;
        if (thread_.joinable())
            thread_.join();
    }
    // The longest wait since the last reset, in milliseconds, and how many requests it is of.
    double longestMs() const {
        std::lock_guard lock(mutex_);
        return longestMs_;
    }
    int requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    void reset() {
        std::lock_guard lock(mutex_);
        longestMs_ = 0;
        requests_ = 0;
    }

private:
    // The bus name of the registry's last application: the bench is the only one on its bus.
    static QString findApplication(QDBusConnection& bus) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root"),
            QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren"));
        const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        const auto children = reply.arguments().at(0).value<QDBusArgument>();
        QString last;
        children.beginArray();
        while (!children.atEnd()) {
            QString name;
            QDBusObjectPath path;
            children.beginStructure();
            children >> name >> path;
            children.endStructure();
            last = name;
        }
        children.endArray();
        return last;
    }

    void probe(QDBusConnection bus) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(application_, QStringLiteral("/org/a11y/atspi/accessible/root"),
                                           QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        call << QStringLiteral("org.a11y.atspi.Accessible") << QStringLiteral("ChildCount");
        while (running_) {
            QElapsedTimer wait;
            wait.start();
            const QDBusMessage reply = bus.call(call, QDBus::Block, 60000);
            const double ms = static_cast<double>(wait.nsecsElapsed()) / 1e6;
            if (reply.type() == QDBusMessage::ReplyMessage) {
                std::lock_guard lock(mutex_);
                longestMs_ = std::max(longestMs_, ms);
                ++requests_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    QString application_;
    std::atomic<bool> running_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    double longestMs_ = 0;
    int requests_ = 0;
};
