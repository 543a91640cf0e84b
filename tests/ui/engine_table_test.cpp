// The windows built from a table of engines: the standard table's seven and a test table with one
// more each get a tick, a caption and value, a tab with its grid, a row in the settings window's 网络
// and a column in the batch window, laid out whole; the ticks are remembered.

#include "gui_test_support.h"

#include "config/network_settings.h"
#include "config/settings_file.h"
#include "text/codepage.h"
#include "ui/batch_window.h"
#include "ui/fitting_label.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/result_grid.h"
#include "ui/settings_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>

namespace {

// The standard table and one more engine (the sixth of the first such table), shaped like Baidu but
// its own in every name.
EngineTable sixEngines() {
    EngineTable table = engineProfiles();
    EngineProfile sixth = table.front();
    sixth.key = "sixth";
    sixth.tabText = utf8ToGbk("第六");
    sixth.captions = {.checkBox = "查第六",
                      .value = "第六原创度",
                      .checkBoxName = "选择框_查第六",
                      .valueCaptionName = "标签第六",
                      .valueLabelName = "标签_原创值第六",
                      .gridName = "高级表格_原创度第六",
                      .batchCheckBoxName = "选择框_批量第六"};
    sixth.searchHost = "127.0.0.1:9";
    sixth.scheme = "http";
    table.push_back(sixth);
    return table;
}

} // namespace

class EngineTableTest : public QObject {
    Q_OBJECT
private slots:
    void init() { dir_ = std::make_unique<QTemporaryDir>(); }
    void cleanup() {
        window_.reset();
        dir_.reset();
    }
    void everyEngineLaidOutWhole_data();
    void everyEngineLaidOutWhole();
    void sixthEngineEverywhere();
    void ticksRemembered();
    void settingsRowsForWebEnginesOnly();

private:
    std::string settingsPath() const { return QDir(dir_->path()).filePath(QStringLiteral("配置.ini")).toStdString(); }
    MainWindow* makeWindow(EngineTable table) {
        MainWindowOptions options;
        options.profiles = std::move(table);
        options.settingsPath = settingsPath();
        options.advertAddress = QStringLiteral("about:blank");
        options.opener = [](const QString&) {};
        window_ = std::make_unique<MainWindow>(std::move(options));
        return window_.get();
    }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<MainWindow> window_;
};

void EngineTableTest::everyEngineLaidOutWhole_data() {
    QTest::addColumn<bool>("sixth");
    QTest::addColumn<bool>("allTicked");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("smallestValue"); // the smallest pixel size a value may be drawn in
    // A first start at the design's width: the five engines of before in the band, at their size of
    // before.
    QTest::newRow("the standard table at a first start, 976") << false << false << 976 << 11;
    // Every engine ticked on a screen of 1366 x 768: every value at its full size.
    QTest::newRow("the standard table all ticked, 1366") << false << true << 1366 << 16;
    QTest::newRow("one more engine all ticked, 1366") << true << true << 1366 << 11;
}

// Each ticked engine's caption shows whole, its value label holds a value whole, readable, and no
// two of the row's controls overlap; an unticked engine leaves the band. The ticks stand in one row
// inside the window, apart, each engine's whether ticked or not; the library's value stands apart
// in that row, clear of the ticks.
void EngineTableTest::everyEngineLaidOutWhole() {
    QFETCH(bool, sixth);
    QFETCH(bool, allTicked);
    QFETCH(int, width);
    QFETCH(int, smallestValue);
    EngineTable table = sixth ? sixEngines() : engineProfiles();
    table.push_back(allEngineProfiles().back()); // the library, apart from the band
    MainWindow* window = makeWindow(table);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->resize(width, 674);
    if (allTicked) {
        for (const EngineProfile& profile : table)
            window->findChild<QCheckBox*>(QString::fromUtf8(profile.captions.checkBoxName))->setChecked(true);
    }
    std::vector<QRect> taken = {window->findChild<QLabel*>(QString::fromUtf8(CharCountLabel))->geometry()};
    std::vector<QRect> ticks;
    int shownValues = 0;
    for (const EngineProfile& profile : table) {
        auto* caption = window->findChild<QLabel*>(QString::fromUtf8(profile.captions.valueCaptionName));
        auto* value = window->findChild<FittingLabel*>(QString::fromUtf8(profile.captions.valueLabelName));
        auto* tick = window->findChild<QCheckBox*>(QString::fromUtf8(profile.captions.checkBoxName));
        QVERIFY2(caption && value && tick, profile.key.c_str());
        QCOMPARE(tick->text(), QString::fromUtf8(profile.captions.checkBox));
        QVERIFY(tick->isVisible());
        if (profile.fetchRoute != FetchRoute::SegmentSearch) // the library's: whether it holds articles
            QCOMPARE(tick->isChecked(), allTicked || profile.tickedAtFirstStart);
        QVERIFY(tick->width() >= tick->sizeHint().width());
        QCOMPARE(tick->y(), ticks.empty() ? tick->y() : ticks.front().y());
        for (const QRect& other : ticks)
            QVERIFY(!other.intersects(tick->geometry()));
        ticks.push_back(tick->geometry());
        QVERIFY(window->rect().contains(tick->geometry()));
        QCOMPARE(caption->isVisible(), tick->isChecked() || profile.fetchRoute == FetchRoute::SegmentSearch);
        QCOMPARE(value->isVisible(), caption->isVisible());
        if (!caption->isVisible())
            continue;
        ++shownValues;
        if (profile.fetchRoute != FetchRoute::SegmentSearch)
            QCOMPARE(caption->text().remove(QLatin1Char('\n')), QString::fromUtf8(profile.captions.value));
        // Whole: each of its lines (one, or two when the slot is narrow) within its box.
        const QStringList lines = caption->text().split(QLatin1Char('\n'));
        QVERIFY(lines.size() <= 2);
        for (const QString& line : lines)
            QVERIFY(textExtent(caption->font(), line) <= caption->contentsRect().width());
        QVERIFY(QFontMetrics(caption->font()).lineSpacing() * lines.size() <= caption->contentsRect().height());
        for (const QString& text : {QStringLiteral("66.67%*"), QStringLiteral("100%")}) {
            value->setText(text);
            QVERIFY(textExtent(value->shownFont(), text) <= value->textArea().width());
            QVERIFY2(value->shownFont().pixelSize() >= smallestValue,
                     qPrintable(QStringLiteral("%1 %2: %3 px").arg(QString::fromStdString(profile.key), text)
                                    .arg(value->shownFont().pixelSize())));
        }
        for (const QRect& other : taken) {
            QVERIFY(!other.intersects(caption->geometry()));
            QVERIFY(!other.intersects(value->geometry()));
        }
        taken.push_back(caption->geometry());
        taken.push_back(value->geometry());
        QVERIFY(window->rect().contains(value->geometry()));
    }
    for (const QRect& tick : ticks) {
        for (const QRect& other : taken)
            QVERIFY(!other.intersects(tick));
    }
    QCOMPARE(shownValues, allTicked ? static_cast<int>(table.size()) : 6);
}

// A sixth engine of a test table appears wherever an engine does, without a line of the windows
// naming it.
void EngineTableTest::sixthEngineEverywhere() {
    const EngineTable table = sixEngines();
    MainWindow* window = makeWindow(table);
    auto* tick = window->findChild<QCheckBox*>(QStringLiteral("选择框_查第六"));
    QVERIFY(tick && tick->isChecked());
    QVERIFY(window->label(QStringLiteral("标签_原创值第六")));
    auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("选择夹1"));
    QCOMPARE(tabs->count(), static_cast<int>(table.size()) + 1); // and 来源
    const int last = static_cast<int>(table.size()) - 1;
    QCOMPARE(tabs->tabText(last), QStringLiteral("第六"));
    ResultGrid* grid = window->grid(QStringLiteral("高级表格_原创度第六"));
    QVERIFY(grid);
    QVERIFY(tabs->widget(last)->isAncestorOf(grid));

    SettingsWindow settings(settingsPath(), nullptr, table);
    auto* group = settings.findChild<QGroupBox*>(QStringLiteral("分组框_网络"));
    auto* pace = settings.findChild<QWidget*>(QStringLiteral("编辑框_第六间隔"));
    auto* route = settings.findChild<QComboBox*>(QStringLiteral("组合框_第六路线"));
    QVERIFY(group && pace && route);
    QVERIFY(group->rect().contains(pace->geometry()));
    QVERIFY(group->rect().contains(route->geometry()));
    QVERIFY(settings.rect().contains(group->geometry()));
    auto* agent = settings.findChild<QWidget*>(QStringLiteral("编辑框_浏览器标识"));
    QVERIFY(agent->geometry().top() > route->geometry().bottom());

    BatchWindowOptions batchOptions;
    batchOptions.profiles = table;
    BatchWindow batch(std::move(batchOptions));
    QVERIFY(batch.findChild<QCheckBox*>(QStringLiteral("选择框_批量第六")));
    auto* columns = batch.findChild<QTableWidget*>(QStringLiteral("表格_批量"));
    QCOMPARE(columns->horizontalHeaderItem(BatchEngineColumn + last)->text(), QStringLiteral("第六"));
    QCOMPARE(columns->horizontalHeaderItem(batch.stateColumn())->text(), QStringLiteral("状态"));
}

// A first start ticks the engines of before and leaves WeChat and Toutiao unticked, saying why in
// their ticks' tooltips; the ticks as the user leaves them come back at the next start, and the rest
// of the settings file is left as it was.
void EngineTableTest::ticksRemembered() {
    QVERIFY(writeSetting(settingsPath(), utf8ToGbk("段落字数"), "30"));
    MainWindow* window = makeWindow(engineProfiles());
    auto tick = [&window](const char* name) {
        return window->findChild<QCheckBox*>(QString::fromUtf8(name));
    };
    for (const EngineProfile& profile : engineProfiles()) {
        QCOMPARE(window->findChild<QCheckBox*>(QString::fromUtf8(profile.captions.checkBoxName))->isChecked(),
                 profile.key != "weixin" && profile.key != "toutiao");
    }
    QVERIFY(tick("选择框_查微信")->toolTip().contains(QStringLiteral("拒绝查询最快")));
    QVERIFY(tick("选择框_查头条")->toolTip().contains(QStringLiteral("首次启动时不勾选")));
    QVERIFY(tick("选择框_查百度")->toolTip().isEmpty());
    tick("选择框_查谷歌")->setChecked(false);
    tick("选择框_查360")->setChecked(false);
    tick("选择框_查360")->setChecked(true);
    tick("选择框_查微信")->setChecked(true);

    window = makeWindow(engineProfiles());
    for (const EngineProfile& profile : engineProfiles()) {
        QCOMPARE(window->findChild<QCheckBox*>(QString::fromUtf8(profile.captions.checkBoxName))->isChecked(),
                 profile.key != "google" && profile.key != "toutiao");
    }
    QCOMPARE(readSetting(settingsPath(), utf8ToGbk("段落字数"), ""), GbkText("30"));
    QCOMPARE(readSetting(settingsPath(), MainWindow::tickedEnginesKey(), ""), GbkText("baidu,360,sogou,bing,weixin"));

    // A hand edit's blanks around the commas tick each engine named, and only those.
    QVERIFY(writeSetting(settingsPath(), MainWindow::tickedEnginesKey(), "sogou, bing ,\tweixin"));
    window = makeWindow(engineProfiles());
    for (const EngineProfile& profile : engineProfiles()) {
        QCOMPARE(window->findChild<QCheckBox*>(QString::fromUtf8(profile.captions.checkBoxName))->isChecked(),
                 profile.key == "sogou" || profile.key == "bing" || profile.key == "weixin");
    }

    // Every engine unticked is remembered too.
    for (QCheckBox* box : window->findChildren<QCheckBox*>())
        box->setChecked(false);
    window = makeWindow(engineProfiles());
    for (const EngineProfile& profile : engineProfiles())
        QVERIFY(!window->findChild<QCheckBox*>(QString::fromUtf8(profile.captions.checkBoxName))->isChecked());

    // A file of a version before them names the engines it left unticked (a hand edit with spaces
    // too): those stay unticked, and WeChat and Toutiao, which it never knew, start as at a first
    // start.
    const std::string earlier = QDir(dir_->path()).filePath(QStringLiteral("earlier.ini")).toStdString();
    QVERIFY(writeProfileString(earlier, settingsSection(), MainWindow::untickedEnginesKey(), "google, 360 "));
    MainWindowOptions options;
    options.profiles = engineProfiles();
    options.settingsPath = earlier;
    options.advertAddress = QStringLiteral("about:blank");
    options.opener = [](const QString&) {};
    window_ = std::make_unique<MainWindow>(std::move(options));
    window = window_.get();
    for (const EngineProfile& profile : engineProfiles()) {
        QCOMPARE(window->findChild<QCheckBox*>(QString::fromUtf8(profile.captions.checkBoxName))->isChecked(),
                 profile.key == "baidu" || profile.key == "sogou" || profile.key == "bing");
    }
}

// The library of articles sends no query: the settings window has no pace or route for it, and is
// as high as the web engines' rows need.
void EngineTableTest::settingsRowsForWebEnginesOnly() {
    SettingsWindow settings(settingsPath(), nullptr, allEngineProfiles());
    for (const EngineProfile& profile : engineProfiles())
        QVERIFY(settings.findChild<QComboBox*>(QStringLiteral("组合框_%1路线").arg(fromGbk(profile.tabText))));
    QVERIFY(!settings.findChild<QWidget*>(QStringLiteral("编辑框_本地库间隔")));
    QVERIFY(!settings.findChild<QComboBox*>(QStringLiteral("组合框_本地库路线")));
    QCOMPARE(settings.height(), SettingsWindow::outerHeight(engineProfiles().size()));
    // Each engine's pace as the checks read it: its own default where the file names none (0 shows
    // empty); a save that changed nothing writes no pace.
    auto paceShown = [&settings](const char* engine) {
        return settings.findChild<QLineEdit*>(QStringLiteral("编辑框_%1间隔").arg(QString::fromUtf8(engine)))->text();
    };
    QCOMPARE(paceShown("百度"), QString());
    QCOMPARE(paceShown("微信"), QStringLiteral("6000"));
    QCOMPARE(paceShown("头条"), QStringLiteral("3000"));
    settings.saveSettings();
    QCOMPARE(readProfileString(settingsPath(), networkSection(), utf8ToGbk("微信间隔"), "none"), GbkText("none"));
}

GUI_TEST_MAIN(EngineTableTest)
#include "engine_table_test.moc"
