/*
 * Routes Qt's messages, the web engine's included, to a log file opened for appending, each line
 * stamped with its time and kind, and optionally echoes them to a given stream.
 * routeEngineMessages first prepares the environment (a runtime folder, the Qt Quick backend, a
 * logging filter). It then opens the log under the route's mutex and installs handleMessage, which
 * writes each message under the same mutex. There is one route, a function-local static, for the
 * whole process.
 */
#include "browser/engine_log.h"

#include "config/data_folder.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QtGlobal>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>

namespace {

struct MessageRoute {
    std::mutex mutex;
    std::FILE* log = nullptr;
    std::FILE* echo = nullptr;
};

MessageRoute& route() {
    static MessageRoute instance; // process-wide, as Qt's message handler is
    return instance;
}

const char* kindName(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    // Reached only for a message type the switch does not name.
    return "message";
}

void handleMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
    const QByteArray line = text.trimmed().toUtf8(); // some end in a line break of their own
    MessageRoute& r = route();
    // Messages can come from any thread; the lock keeps their lines from interleaving and guards
    // the file pointers routeEngineMessages sets.
    std::lock_guard lock(r.mutex);
    if (r.log) {
        const QByteArray when = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8();
        std::fprintf(r.log, "%s %s: %s\n", when.constData(), kindName(type), line.constData());
        // Flushed per message, so the log is complete up to the last line even if the process
        // stops abruptly.
        std::fflush(r.log);
    }
    if (r.echo) {
        std::fprintf(r.echo, "web engine: %s\n", line.constData());
        std::fflush(r.echo);
    }
}

// A folder of the user's own for XDG_RUNTIME_DIR, as Qt would pick it but without its warning.
void setRuntimeFolder() {
    // A value the user has already set is kept.
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("runtime-originality-" + std::to_string(::getuid()))).string();
    ::mkdir(folder.c_str(), 0700);
    struct stat info {};
    // lstat does not follow a symbolic link. The variable is set only for a real directory owned
    // by this user with mode exactly 0700; otherwise it stays unset.
    if (::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
        (info.st_mode & 0777) == 0700)
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(folder));
}

} // namespace

std::string defaultEngineLogPath() {
    const std::string folder = defaultDataFolder();
    return folder.empty() ? std::string() : folder + "/webengine.log";
}

void routeEngineMessages(const std::string& logPath, std::FILE* echo) {
    setRuntimeFolder();
    // No Qt Quick scene to draw offscreen: the software renderer, chosen before anything asks.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    // Turns off the qt.webenginecontext info messages.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    MessageRoute& r = route();
    {
        std::lock_guard lock(r.mutex);
        if (!logPath.empty()) {
            std::error_code error;
            // Errors here are ignored. If fopen then fails, r.log stays null and messages are only
            // echoed.
            std::filesystem::create_directories(std::filesystem::path(logPath).parent_path(), error);
            r.log = std::fopen(logPath.c_str(), "a");
        }
        r.echo = echo;
    }
    // Installed last, after the log and the echo stream are in place.
    qInstallMessageHandler(handleMessage);
}
