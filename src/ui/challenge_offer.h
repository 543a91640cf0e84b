#pragma once
// The third button of a block box, 在内置浏览器中验证: the engine's challenge in the built-in browser
// (ChallengeWindow). A run that meets the engine's block message offers it; when the user takes it,
// the run waits until the browser window has closed and then fetches the same page again. Shared by
// the main window's boxes and the batch window's.

#include "checks/check_run.h"

#include <QUrl>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

class PendingAnswer;
class QMessageBox;
class QPushButton;

struct ChallengeOffer {
    std::size_t engine = 0;
    QUrl address;
    // Set when the browser window has closed.
    std::shared_ptr<std::atomic<bool>> passed = std::make_shared<std::atomic<bool>>(false);
};

// Opens the engine's browser window on the address (or that address in the window already open);
// `closed` runs on the window's thread once it has closed.
using ChallengeOpener = std::function<void(std::size_t engine, const QUrl& address, std::function<void()> closed)>;

// The offer of a block question of the engine's run: the page the refusal led to, or else the
// query's address.
ChallengeOffer challengeOfferFor(std::size_t engine, const RunQuestion& question);

// Adds the button to the box (before its box is shown); returns it.
QPushButton* addChallengeButton(QMessageBox& box);

// The box's button was pressed: opens the challenge through `open`; once its window has closed,
// the offer is marked passed and `answer` given as OK.
void takeChallengeOffer(const ChallengeOffer& offer, const ChallengeOpener& open,
                        const std::shared_ptr<PendingAnswer>& answer);

// The run's answer once the box's (or the browser's) answer came: TryAgain when the challenge was
// taken, else OK goes on and Cancel stops.
QuestionAnswer offeredAnswer(const ChallengeOffer& offer, bool ok);
