#pragma once
// The tool's own browser window for passing an engine's challenge: a web view on the shared profile
// (so the cookies the challenge gives reach the transfers), an address line that shows where the
// page is and cannot be edited, and a "完成" button. It closes itself when it arrives at a results
// page of its engine (the engine's search address again, and the page holds results or the engine's
// highlight), or when the user presses 完成 or closes it; `closed` is emitted once, either way.

#include "engines/engine_profile.h"

#include <QWidget>

class BrowserSession;
class QLineEdit;
class QPushButton;
class QWebEngineView;

// What the address line shows for an address: as sent, except that each run of percent-encoded
// bytes of 0x80 and more is decoded in the engine's query code page (UTF-8 when it queries in
// UTF-8, GB18030 otherwise); a run that is not valid there stays percent-encoded. Escapes of ASCII
// bytes ("%26", "%20") stay as they are, so the address means what was sent.
QString addressLineText(const EngineProfile& engine, const QUrl& address);

// An engine's block message for a box that offers its challenge in this browser: a line naming the
// button 在内置浏览器中验证 comes before "点击 取消，…", whose sentence keeps "放弃本次查询" and drops
// the engine's advice to open another browser (IE); what Cancel opens (an engine's page in the built-in
// browser, where its profile says openOnCancel) stays where the box's Cancel does open it (cancelOpensPage), and is dropped elsewhere. A
// text without "点击 取消，" comes back as it is.
QString blockTextOfferingBrowser(const QString& engineText, bool cancelOpensPage = true);

class ChallengeWindow : public QWidget {
    Q_OBJECT
public:
    // A top-level window (parent only owns it). The engine's cookies of the transfers are given to
    // the browser before the address loads.
    ChallengeWindow(BrowserSession* session, const EngineProfile& engine, const QUrl& address,
                    QWidget* parent = nullptr);

    EngineId engine() const { return engine_.id; }
    QWebEngineView* view() const { return view_; }
    // Loads another address in the window (the engine's cookies given first).
    void open(const QUrl& address);

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void checkArrival(bool ok);

    BrowserSession* session_;
    EngineProfile engine_;
    QLineEdit* address_ = nullptr;
    QPushButton* done_ = nullptr;
    QWebEngineView* view_ = nullptr;
    bool closedOnce_ = false;
};
