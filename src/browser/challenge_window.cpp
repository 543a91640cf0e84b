#include "browser/challenge_window.h"

#include "browser/browser_session.h"
#include "browser/cookie_bridge.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

ChallengeWindow::ChallengeWindow(BrowserSession* session, const EngineProfile& engine, const QUrl& address,
                                 QWidget* parent)
    : QWidget(parent, Qt::Window), session_(session), engine_(engine) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("内置浏览器"));
    resize(1000, 720);

    address_ = new QLineEdit(this);
    address_->setObjectName(QStringLiteral("编辑框_地址"));
    address_->setReadOnly(true);
    done_ = new QPushButton(QStringLiteral("完成"), this);
    done_->setObjectName(QStringLiteral("按钮_完成"));
    done_->setAutoDefault(false);
    session_->useEngine(engine_);
    view_ = new QWebEngineView(this);
    view_->setObjectName(QStringLiteral("浏览框_验证"));
    view_->setPage(new QWebEnginePage(session_->profile(), view_));

    auto* bar = new QHBoxLayout;
    bar->addWidget(address_, 1);
    bar->addWidget(done_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(bar);
    layout->addWidget(view_, 1);

    connect(done_, &QPushButton::clicked, this, &QWidget::close);
    connect(view_, &QWebEngineView::urlChanged, this,
            [this](const QUrl& url) { address_->setText(url.toDisplayString()); });
    connect(view_, &QWebEngineView::titleChanged, this, [this](const QString& title) { setWindowTitle(title); });
    connect(view_, &QWebEngineView::loadFinished, this, &ChallengeWindow::checkArrival);
    open(address);
}

void ChallengeWindow::open(const QUrl& address) {
    session_->cookies()->pushToEngine(address.host().toStdString());
    address_->setText(address.toDisplayString());
    view_->setUrl(address);
}

void ChallengeWindow::checkArrival(bool ok) {
    const QUrl url = view_->url();
    if (!ok || !isEngineSearchAddress(engine_, url))
        return;
    const QString script = QStringLiteral("!!document.querySelector(%1)")
                               .arg(javaScriptString(QString::fromStdString(readinessSelector(engine_))));
    view_->page()->runJavaScript(script, [window = QPointer<ChallengeWindow>(this), url](const QVariant& holds) {
        if (window && holds.toBool() && window->view_->url() == url)
            window->close();
    });
}

void ChallengeWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (!closedOnce_) {
        closedOnce_ = true;
        emit closed();
    }
}
