/*
 * Builds and runs the settings dialog. normaliseInteger gives the canonical text of an integer,
 * and IntegerEdit applies it when the box loses focus. Before that, IntegerEdit filters keystrokes
 * and input-method text. The constructor lays out the three tuning boxes with design defaults,
 * then buildNetworkGroup reads each web engine's pace and route and the browser agent from the
 * file and keeps those read values. saveSettings writes the tuning boxes and then calls
 * saveNetworkSettings, which writes only values that differ from the kept copies. On show,
 * placeOnScreen turns the outer design size into a client size and centres the window.
 */
#include "ui/settings_window.h"

#include "config/check_settings.h"
#include "config/network_settings.h"
#include "config/settings_file.h"
#include "ui/qt_text.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>

#include <unistd.h>

// Example: " +0042abc" skips the space, reads the sign "+", stops at "a" with 42, and gives "42".
// A lone "-" reads no digits and gives the empty text. "99999999999" is clamped to "2147483647".
QString normaliseInteger(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto isSpace = [](QChar c) {
        // Space plus the range tab through carriage return (tab, LF, VT, FF, CR): the white space
        // of C's isspace in the C locale.
        return c == u' ' || (c >= u'\t' && c <= u'\r');
    };
    while (i < n && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Saturating 64-bit accumulation; anything past the 32-bit range is clamped below anyway.
    std::int64_t magnitude = 0;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const int digit = text[i].unicode() - u'0';
        // magnitude*10+digit would pass INT64_MAX exactly when magnitude > (INT64_MAX-digit)/10.
        // Once saturated, every later digit keeps it at INT64_MAX.
        if (magnitude > (INT64_MAX - digit) / 10)
            magnitude = INT64_MAX;
        else
            magnitude = magnitude * 10 + digit;
    }
    // Negating INT64_MAX cannot overflow, so the clamp sees every value correctly and turns large
    // negatives into INT32_MIN.
    std::int64_t value = negative ? -magnitude : magnitude;
    value = std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX);
    // Zero gives the empty text, so a box that holds 0 shows blank.
    return value == 0 ? QString() : QString::number(value);
}

IntegerEdit::IntegerEdit(const QString& text, QWidget* parent) : QLineEdit(text, parent) {}

void IntegerEdit::normalise() {
    const QString normal = normaliseInteger(text());
    if (normal != text())
        setText(normal);
}

void IntegerEdit::keyPressEvent(QKeyEvent* event) {
    // Shortcuts (paste included) and control keys pass; typed characters are filtered.
    const QString typed = event->text();
    // Ctrl/Meta shortcuts, and keys whose text is empty or starts with a control character
    // (Backspace, arrows, Enter), skip the filter and go straight to QLineEdit.
    const bool printable =
        !typed.isEmpty() && typed.at(0).isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
    if (printable) {
        for (QChar c : typed) {
            // One disallowed character drops the whole keystroke. "-" is allowed anywhere, and
            // normalising later cuts it down: "4-2" becomes "4".
            if (c != u'-' && (c < u'0' || c > u'9')) {
                event->accept();
                return;
            }
        }
    }
    QLineEdit::keyPressEvent(event);
}

void IntegerEdit::inputMethodEvent(QInputMethodEvent* event) {
    // Text composed with an input method counts as typed.
    QString kept;
    for (QChar c : event->commitString()) {
        if (c == u'-' || (c >= u'0' && c <= u'9'))
            kept.append(c);
    }
    // When nothing was removed, the original event passes through untouched, preedit included.
    if (kept == event->commitString()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // Otherwise a copy keeps the preedit, attributes and replacement range but commits only the
    // kept characters.
    QInputMethodEvent filtered(event->preeditString(), event->attributes());
    filtered.setCommitString(kept, event->replacementStart(), event->replacementLength());
    QLineEdit::inputMethodEvent(&filtered);
}

void IntegerEdit::focusOutEvent(QFocusEvent* event) {
    // A popup such as the box's own context menu takes the keyboard only for its own time: the
    // focus comes back to the box, so the text is left as it is (a paste from that menu goes on
    // from what was typed).
    if (event->reason() != Qt::PopupFocusReason)
        normalise();
    QLineEdit::focusOutEvent(event);
}

namespace {

QFont settingsFont() {
    QFont font;
    font.setPixelSize(12);
    return font;
}

QLabel* addLabel(QWidget* parent, const QString& name, const QString& text, const QRect& geometry, bool red,
                 bool wrap) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setWordWrap(wrap);
    if (red) {
        QPalette palette = label->palette();
        // COLORREF 0x0000FF is red in the 0x00BBGGRR layout.
        palette.setColor(QPalette::WindowText, fromColorRef(0x0000FF));
        label->setPalette(palette);
    }
    return label;
}

// When the file's 浏览器标识 is refused (a control byte in it), a note beside the save button says so
// and that every engine sends its own agent instead; otherwise nothing.
void addAgentNote(QWidget* parent, const std::string& settingsPath) {
    if (!readBrowserAgentSetting(settingsPath).refused)
        return;
    QLabel* note = addLabel(parent, QStringLiteral("标签_浏览器标识说明"),
                            QStringLiteral("配置中的浏览器标识含控制字符（如回车），未采用，各引擎用默认标识"),
                            {24, 160, 200, 40}, true, true);
    note->setToolTip(QStringLiteral("[网络] 浏览器标识 含有控制字符，无法作为一行 User-Agent 发送；"
                                    "请在配置文件中改正或删除它。"));
}

IntegerEdit* addEdit(QWidget* parent, const QString& name, const QString& text, const QRect& geometry) {
    auto* edit = new IntegerEdit(text, parent);
    edit->setObjectName(name);
    edit->setGeometry(geometry);
    return edit;
}

} // namespace

SettingsWindow::SettingsWindow(std::string settingsPath, QWidget* parent, const EngineTable& engines)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      settingsPath_(std::move(settingsPath)) {
    // A 网络 row for each engine that searches the web: one that sends no query (the library of
    // articles) has no pace, route or proxy to set.
    for (const EngineProfile& engine : engines) {
        if (engine.fetchRoute == FetchRoute::SegmentSearch)
            continue;
        EngineRow& row = engines_.emplace_back();
        row.name = engine.tabText;
        row.defaultPace = engine.defaultPace;
    }
    // Example with three web engines: the group is 48+3*30+32 = 170 high and the window 212+170+18
    // = 400.
    outerHeight_ = outerHeight(engines_.size());
    setWindowTitle(QStringLiteral("参数设置"));
    setModal(true);
    setFont(settingsFont());
    // Until the window manager tells the frame's size, the client area takes the whole size.
    setFixedSize(OuterWidth, outerHeight_);

    addLabel(this, QStringLiteral("标签1"), QStringLiteral("分段文本字数设置"), {24, 40, 104, 24}, false, false);
    // The defaults come from settingKeys()[0], [1] and [2]. saveSettings writes boxes[i] under
    // keys[i], so the boxes must stay in this order.
    segmentLength_ =
        addEdit(this, QStringLiteral("编辑框_段落数"), fromGbk(settingKeys()[0].defaultValue), {136, 32, 24, 32});
    // The first engine of the table that limits a query's length says so beside the segment length.
    QString queryLengthNote;
    for (const EngineProfile& engine : engines) {
        if (!engine.captions.queryLengthNote.empty()) {
            queryLengthNote = QString::fromStdString(engine.captions.queryLengthNote);
            break;
        }
    }
    // When no engine carries a note, this label is created with empty text.
    addLabel(this, QStringLiteral("标签2"), queryLengthNote, {176, 40, 176, 24}, true, false);
    addLabel(this, QStringLiteral("标签3"), QStringLiteral("飘红计数字数设置"), {24, 80, 104, 24}, false, false);
    highlightMinimum_ =
        addEdit(this, QStringLiteral("编辑框_飘红检测数"), fromGbk(settingKeys()[1].defaultValue), {136, 72, 24, 32});
    addLabel(this, QStringLiteral("标签4"), QStringLiteral("至少多少个字连续出现，才算飘红，此值越小，原创精确度越高"),
             {176, 72, 176, 32}, true, true);
    addLabel(this, QStringLiteral("标签5"), QStringLiteral("最后一段字数设置"), {24, 120, 104, 24}, false, false);
    lastSegmentMinimum_ =
        addEdit(this, QStringLiteral("编辑框_最后段字数"), fromGbk(settingKeys()[2].defaultValue), {136, 120, 24, 32});
    addLabel(this, QStringLiteral("标签6"), QStringLiteral("最后一段小于此值，则不计入原创度算法。"),
             {176, 120, 176, 32}, true, true);

    auto* save = new QPushButton(QStringLiteral("保存"), this);
    save->setObjectName(QStringLiteral("按钮_保存参数"));
    save->setGeometry(232, 168, 80, 32);
    // Without this, the button could become the dialog's default, and Enter typed in a box would
    // save.
    save->setAutoDefault(false);
    connect(save, &QPushButton::clicked, this, &SettingsWindow::saveSettings);
    // The note, when shown, sits at the left of the row the save button is on.
    addAgentNote(this, settingsPath_);
    buildNetworkGroup();
}

QString SettingsWindow::routeCaption(RouteChoice choice) {
    switch (choice) {
    case RouteChoice::Direct:
        return QStringLiteral("直接");
    case RouteChoice::Browser:
        return QStringLiteral("内置浏览器");
    case RouteChoice::Auto:
        break;
    }
    return QStringLiteral("自动");
}

void SettingsWindow::buildNetworkGroup() {
    auto* group = new QGroupBox(QStringLiteral("网络"), this);
    group->setObjectName(QStringLiteral("分组框_网络"));
    group->setGeometry(16, NetworkGroupTop, 373, networkGroupHeight(engines_.size()));
    addLabel(group, QStringLiteral("标签_网络引擎"), QStringLiteral("引擎"), {12, 20, 60, 24}, false, false);
    addLabel(group, QStringLiteral("标签_网络间隔"), QStringLiteral("查询间隔（毫秒）"), {80, 20, 110, 24}, false,
             false);
    addLabel(group, QStringLiteral("标签_网络路线"), QStringLiteral("路线"), {200, 20, 100, 24}, false, false);
    for (std::size_t i = 0; i < engines_.size(); ++i) {
        EngineRow& row = engines_[i];
        // These are the file's values, with the engine's own pace where the file names none. They
        // are kept so a save can tell what changed.
        row.read = readEngineNetworkSettings(settingsPath_, row.name, {.pace = row.defaultPace});
        const QString name = fromGbk(row.name);
        const int top = EngineRowsTop + static_cast<int>(i) * EngineRowHeight;
        addLabel(group, QStringLiteral("标签_%1").arg(name), name, {12, top, 60, 24}, false, false);
        row.pace = addEdit(group, QStringLiteral("编辑框_%1间隔").arg(name),
                           normaliseInteger(QString::number(row.read.pace.count())), {80, top, 80, 24});
        row.route = new QComboBox(group);
        row.route->setObjectName(QStringLiteral("组合框_%1路线").arg(name));
        row.route->setGeometry(200, top, 120, 24);
        for (RouteChoice choice : {RouteChoice::Auto, RouteChoice::Direct, RouteChoice::Browser})
            row.route->addItem(routeCaption(choice), static_cast<int>(choice));
        // The item index is used as the RouteChoice value, which matches because the items were
        // added in the enum's order.
        row.route->setCurrentIndex(static_cast<int>(row.read.route));
    }
    // The agent row takes the slot after the last engine row, lifted by 2 pixels.
    const int agentTop = EngineRowsTop + static_cast<int>(engines_.size()) * EngineRowHeight - 2;
    addLabel(group, QStringLiteral("标签_浏览器标识"), QStringLiteral("浏览器标识"), {12, agentTop, 64, 24}, false,
             false);
    agentRead_ = readBrowserAgent(settingsPath_);
    agent_ = new QLineEdit(fromGbk(agentRead_), group);
    agent_->setObjectName(QStringLiteral("编辑框_浏览器标识"));
    agent_->setGeometry(80, agentTop, 281, 24);
    agent_->setPlaceholderText(QStringLiteral("空：各路线自己的标识"));
}

void SettingsWindow::saveSettings() {
    const std::array<IntegerEdit*, 3> boxes = {segmentLength_, highlightMinimum_, lastSegmentMinimum_};
    const auto& keys = settingKeys();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        // Each box is normalised before it is written, so the file receives the canonical text and
        // a 0 is written as empty text.
        boxes[i]->normalise();
        writeSetting(settingsPath_, keys[i].key, toGbk(boxes[i]->text()));
    }
    saveNetworkSettings();
}

void SettingsWindow::saveNetworkSettings() {
    // Only what was changed here is written: a file without the section keeps without it.
    for (EngineRow& row : engines_) {
        row.pace->normalise();
        EngineNetworkSettings now;
        // A negative pace is stored as 0: "-50" gives 0 ms.
        now.pace = std::chrono::milliseconds(std::max(0, textToInt(toGbk(row.pace->text()))));
        now.route = static_cast<RouteChoice>(row.route->currentData().toInt());
        // The kept copy is updated only when the write succeeds. A second save then writes
        // nothing, while a failed write is tried again on the next save.
        if (now.pace != row.read.pace || now.route != row.read.route) {
            if (writeEngineNetworkSettings(settingsPath_, row.name, now))
                row.read = now;
        }
        // The box shows the pace actually used, so "-50" becomes empty after saving.
        row.pace->setText(normaliseInteger(QString::number(now.pace.count())));
    }
    // Surrounding white space is dropped before comparing. The kept copy follows the same
    // success-only update as the engine rows.
    const GbkText agent = toGbk(agent_->text().trimmed());
    if (agent != agentRead_ && writeBrowserAgent(settingsPath_, agent))
        agentRead_ = agent;
}

void SettingsWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    placeOnScreen();
}

void SettingsWindow::placeOnScreen() {
    // The design size is the outer size: take the frame off the client area once it is known.
    const QSize frame = frameGeometry().size() - geometry().size();
    const QSize client(OuterWidth - frame.width(), outerHeight_ - frame.height());
    if (client != size())
        setFixedSize(client);
    // Without a screen, the window keeps its position.
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    // move positions the frame, so centring uses the outer size.
    move(area.x() + (area.width() - OuterWidth) / 2, area.y() + (area.height() - outerHeight_) / 2);
}

std::string settingsPathIn(const QString& programFolder, const QString& userFolder) {
    // access() asks the system itself: permissions, read-only mounts, the user's groups.
    const QByteArray native = QFile::encodeName(programFolder);
    QString folder = programFolder;
    // An empty program folder, or one the process cannot write, sends the file to the user folder.
    // mkpath creates that folder when it is missing.
    if (programFolder.isEmpty() || ::access(native.constData(), W_OK) != 0) {
        folder = userFolder;
        QDir().mkpath(folder);
    }
    // The UTF-8 bytes are copied with an explicit length into the returned string.
    const QByteArray utf8 = QDir(folder).filePath(QString::fromUtf8(SettingsFileName)).toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

std::string defaultSettingsPath() {
    return settingsPathIn(QCoreApplication::applicationDirPath(),
                          QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}
