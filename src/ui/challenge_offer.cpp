/*
 * Turns a block question into an offer, adds its button, and maps the outcome to the run's answer.
 * The browser's close callback sets the offer's shared passed flag, and offeredAnswer then reads
 * that flag to return TryAgain whatever the box said.
 */
#include "ui/challenge_offer.h"

#include "ui/run_link.h"

#include <QMessageBox>
#include <QPushButton>

ChallengeOffer challengeOfferFor(std::size_t engine, const RunQuestion& question) {
    // An empty refused address falls back to the query's address.
    const std::string& address = question.refusedAddress.empty() ? question.queryAddress : question.refusedAddress;
    ChallengeOffer offer;
    offer.engine = engine;
    offer.address = QUrl::fromEncoded(QByteArray::fromStdString(address));
    return offer;
}

QPushButton* addChallengeButton(QMessageBox& box) {
    return box.addButton(QStringLiteral("在内置浏览器中验证"), QMessageBox::ActionRole);
}

void takeChallengeOffer(const ChallengeOffer& offer, const ChallengeOpener& open,
                        const std::shared_ptr<PendingAnswer>& answer) {
    open(offer.engine, offer.address, [answer, passed = offer.passed] {
        passed->store(true);
        answer->give(true);
    });
}

QuestionAnswer offeredAnswer(const ChallengeOffer& offer, bool ok) {
    if (offer.passed->load())
        return QuestionAnswer::TryAgain;
    return ok ? QuestionAnswer::GoOn : QuestionAnswer::Stop;
}
