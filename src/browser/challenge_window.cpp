/*
 * Builds the window for passing an engine's challenge, plus the helpers that produce its
 * address-line text and its block message. The constructor registers the engine's agent with the
 * session before the view's page is made on the shared profile. open() then pushes the transfers'
 * cookies for the address's host into the engine before the load starts. Each finished load runs
 * checkArrival, which asks the page by script whether it holds the engine's readiness selector and
 * closes the window on a yes. closeEvent turns every way of closing into a single closed signal.
 */
#include "browser/challenge_window.h"

#include "browser/browser_session.h"
#include "browser/cookie_bridge.h"
#include "text/codepage.h"
#include "text/query_encoder.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

// The byte of a "%XX" escape at `at`, or -1.
int escapedByte(const QByteArray& text, qsizetype at) {
    return escapedByteAt(std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
                         static_cast<std::size_t>(at));
}

} // namespace

QString addressLineText(const EngineProfile& engine, const QUrl& address) {
    const QByteArray sent = address.toEncoded();
    QString shown;
    qsizetype i = 0;
    while (i < sent.size()) {
        std::string run; // percent-encoded bytes of 0x80 and more, decoded
        const qsizetype start = i;
        // Collects consecutive escapes of high bytes. An escape of an ASCII byte or a plain
        // character ends the run, so "%E4%B8%ADa" gives a three-byte run that stops before 'a'.
        for (int byte = escapedByte(sent, i); byte >= 0x80; byte = escapedByte(sent, i)) {
            run.push_back(static_cast<char>(byte));
            i += 3;
        }
        // There is no high escape at i, so one character is copied as sent; ASCII escapes such as
        // "%26" therefore pass through unchanged, one character at a time.
        if (run.empty()) {
            shown.append(QChar::fromLatin1(sent[i])); // toEncoded() is ASCII
            ++i;
            continue;
        }
        // An empty result, whether from invalid UTF-8 or from the conversion, makes the run show
        // as its original escapes from start to i.
        const std::string utf8 = engine.asUtf8 ? (isValidUtf8(run) ? run : std::string())
                                               : std::string(convertStrict(run, "GB18030", "UTF-8"));
        shown += utf8.empty() ? QString::fromLatin1(sent.mid(start, i - start)) : QString::fromStdString(utf8);
    }
    return shown;
}

QString blockTextOfferingBrowser(const QString& engineText, bool cancelOpensPage) {
    const QString cancel = QStringLiteral("点击 取消，");
    // Only the last Cancel sentence is rewritten; everything before it is kept as it is.
    const qsizetype at = engineText.lastIndexOf(cancel);
    // A text that already names the browser button comes back unchanged, so applying the function
    // twice adds the line only once.
    if (at < 0 || engineText.contains(QStringLiteral("在内置浏览器中验证")))
        return engineText;
    // "放弃本次查询" stays; what comes after it stays only where it is so: advice about IE never is,
    // and the page opened on Cancel only where the box's Cancel opens it.
    const QString sentence = engineText.mid(at + cancel.size());
    const qsizetype comma = sentence.indexOf(u'，');
    // When the sentence mentions IE, or the box's Cancel opens no page, only the clause up to the
    // first full-width comma is kept.
    const bool keepWhole = cancelOpensPage && !sentence.contains(QStringLiteral("IE"));
    return engineText.left(at) +
           QStringLiteral("点击 在内置浏览器中验证，在本软件的浏览器中输入验证码，通过后继续查询\r\n\r\n") + cancel +
           (comma < 0 || keepWhole ? sentence : sentence.left(comma));
}

ChallengeWindow::ChallengeWindow(BrowserSession* session, const EngineProfile& engine, const QUrl& address,
                                 QWidget* parent)
    : QWidget(parent, Qt::Window), session_(session), engine_(engine) {
    // The window is deleted on close, which is why checkArrival's script callback holds a QPointer
    // rather than this.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("内置浏览器"));
    resize(1000, 720);

    address_ = new QLineEdit(this);
    address_->setObjectName(QStringLiteral("编辑框_地址"));
    address_->setReadOnly(true);
    done_ = new QPushButton(QStringLiteral("完成"), this);
    done_->setObjectName(QStringLiteral("按钮_完成"));
    done_->setAutoDefault(false);
    // Runs before the view's page exists, because the engine's agent must be set before any of its
    // pages load.
    session_->useEngine(engine_);
    view_ = new QWebEngineView(this);
    view_->setObjectName(QStringLiteral("浏览框_验证"));
    view_->setPage(new QWebEnginePage(session_->profile(), view_));
    // Proxy credential requests from this page are answered from the same list the session uses.
    answerProxyCredentials(view_->page(), session_->settings().proxies);

    auto* bar = new QHBoxLayout;
    bar->addWidget(address_, 1);
    bar->addWidget(done_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(bar);
    layout->addWidget(view_, 1);

    // 完成 only closes the window; closeEvent then emits closed.
    connect(done_, &QPushButton::clicked, this, &QWidget::close);
    connect(view_, &QWebEngineView::urlChanged, this,
            [this](const QUrl& url) { address_->setText(addressLineText(engine_, url)); });
    connect(view_, &QWebEngineView::titleChanged, this, [this](const QString& title) { setWindowTitle(title); });
    connect(view_, &QWebEngineView::loadFinished, this, &ChallengeWindow::checkArrival);
    open(address);
}

void ChallengeWindow::open(const QUrl& address) {
    // Pushed before setUrl, so the load carries the host's cookies.
    session_->cookies()->pushToEngine(address.host().toStdString());
    address_->setText(addressLineText(engine_, address));
    view_->setUrl(address);
}

void ChallengeWindow::checkArrival(bool ok) {
    const QUrl url = view_->url();
    // A failed load, or a page off the engine's search address (a challenge page, for instance),
    // leaves the window open.
    if (!ok || !isEngineSearchAddress(engine_, url))
        return;
    const QString script = QStringLiteral("!!document.querySelector(%1)")
                               .arg(javaScriptString(QString::fromStdString(readinessSelector(engine_))));
    // The answer arrives later. The QPointer covers a window deleted in the meantime, and the URL
    // comparison ignores an answer for a page the view has since left.
    view_->page()->runJavaScript(script, [window = QPointer<ChallengeWindow>(this), url](const QVariant& holds) {
        if (window && holds.toBool() && window->view_->url() == url)
            window->close();
    });
}

void ChallengeWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // closedOnce_ ensures closed is emitted only once, even if closeEvent runs again.
    if (!closedOnce_) {
        closedOnce_ = true;
        emit closed();
    }
}
