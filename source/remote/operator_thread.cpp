/*
 * Pairs with a module through the relay on a thread of its own. run() first waits for the module
 * to dial in, then calls ConnectBridge until it answers OK, the tries give out or a stop is
 * requested. Success sets the session flags, starts the communication task and leaves the
 * connection open for it; giving up or stopping goes through cleanUp, which disconnects and resets
 * the front end. Both paths clear operatorRunning as their last step.
 */
#include "operator_thread.h"

#include <exception>
#include <optional>

#include "link/link_trace.h"
#include "text/ui_text.h"

namespace nerim {
namespace {

constexpr int kSmsRoundMs = 1000;
constexpr int kAfterPairMs = 100;
constexpr int kAfterFailureMs = 2000;
constexpr int kRetryMs = 100;
constexpr int kGiveUpMs = 2000;
// A failure that is not a reply of the service is tried again without counting; bounded.
constexpr int kUncountedRetries = 40;

}  // namespace

OperatorThread::~OperatorThread() {
    terminate();
    join();
}

void OperatorThread::start() {
    thread_ = std::jthread([this](const std::stop_token& stop) {
        run(stop);
        // Set once run() has returned, so later than operatorRunning is cleared.
        finished_ = true;
    });
}

void OperatorThread::join() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

void OperatorThread::run(const std::stop_token& stop) {
    const HandshakeId id = handshakeIdFrom(boardId_);
    // The instruction stays in the status line for the whole wait.
    c_.ui.showMessage({"IDS_101", smsPassword_ + " connect"}, true);
    c_.ui.showReadProgress();
    c_.state.connectProgress = 0;

    const int smsWaitRounds = c_.client.config().smsWaitSeconds;
    linkTrace().event("pairing: waiting " + std::to_string(smsWaitRounds) +
                      " s for the module to dial the relay");
    // The stop request is looked at once a round, so it can take a full kSmsRoundMs to be noticed.
    for (int round = 0; round < smsWaitRounds && !stop.stop_requested(); ++round) {
        c_.clock.sleepMs(kSmsRoundMs);
        ++c_.state.connectProgress;
    }
    int uncounted = 0;
    std::optional<BridgeStatus> lastAnswer;
    // n moves on only after a status from ConnectBridge; the catch-all below retries with the same
    // n.
    for (int n = 1; n <= kPairingAttempts && !stop.stop_requested();) {
        BridgeStatus r;
        try {
            r = ConnectBridge(c_.client, c_.client.config().bridgeHost,
                              c_.client.config().operatorPort, id, stop);
        } catch (const std::exception&) {
            // A std::exception ends the pairing at once, however many attempts remain; only other
            // thrown types are retried.
            c_.ui.showMessage({"IDS_109", {}});
            break;
        } catch (...) {
            // Counted over the whole pairing and not reset by a status in between: the 41st such
            // failure gives up.
            if (++uncounted > kUncountedRetries) {
                break;
            }
            c_.clock.sleepMs(kRetryMs);
            continue;
        }
        if (r == BridgeStatus::Ok) {
            linkTrace().event("pairing: session established (attempt " + std::to_string(n) + ")");
            c_.client.socket().purgeInput();
            c_.ui.showMessage({"IDS_104", {}});
            c_.clock.sleepMs(kAfterPairMs);
            c_.flags.remoteSession = true;
            c_.flags.viaBridge = true;
            c_.host.runCommTask();
            c_.clock.sleepMs(kAfterPairMs);
            c_.flags.operatorRunning = false;
            return;
        }
        lastAnswer = r;
        c_.ui.showMessage(
            {"IDS_105", StatusInWords(r) + uiText("IDS_106") + std::to_string(n) + "/40)"});
        c_.state.connectProgress += 2;
        c_.clock.sleepMs(kAfterFailureMs);
        ++n;
    }
    // Stays empty after a stop request, and cleanUp then shows its message without a reason.
    std::string why;
    if (!stop.stop_requested()) {
        c_.ui.showMessage({"IDS_524", {}});
        c_.ui.beep(Beep::Error);
        c_.clock.sleepMs(kGiveUpMs);
        // Left in the status line: the attempts' messages went by too fast to be read.
        why = uiText("IDS_524");
        // Unset when no attempt returned a status, for example when the first one threw a
        // std::exception.
        if (lastAnswer) {
            why += ". " + uiText("IDS_105") + StatusInWords(*lastAnswer);
        }
    }
    cleanUp(why);
}

void OperatorThread::cleanUp(const std::string& why) {
    c_.flags.viaBridge = false;
    c_.flags.remoteSession = false;
    DisconnectBridge(c_.client);
    c_.ui.hideProgress();
    c_.host.setUsbConnectEnabled(true);
    c_.host.setRemoteButton(RemoteButton::Idle);
    if (why.empty()) {
        c_.ui.showMessage({"IDS_525", {}});
    } else {
        c_.ui.showMessage({"IDS_525", ": " + why}, true);
    }
    // Last: once it is clear the front end may join this thread, which then makes no more
    // calls into it.
    c_.flags.operatorRunning = false;
}

}  // namespace nerim
