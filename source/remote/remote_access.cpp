/*
 * Builds the remote-access objects around one shared set of flags and runs the remote-connection
 * button. A press either starts a pairing thread or, when a relay connection or a pairing exists,
 * goes to closeSession. The waits there keep the front end responsive, because a pairing thread
 * may be calling into it. Order matters on the way down: a thread that uses the relay socket has
 * to end before the socket is closed.
 */
#include "remote_access.h"

#include "link/commands.h"

namespace nerim {
namespace {

constexpr auto kCloseWaitStep = std::chrono::milliseconds(1000);
constexpr int kTerminateWaitMs = 1000;
constexpr int kJoinSliceMs = 20;

}  // namespace

// Members are built in the order of their declaration, so flags_, client_ and server_ exist before
// transport_ refers to them, and transport_ before link_.
RemoteAccess::RemoteAccess(RemoteAccessContext context, const RemoteConfig& config,
                           const std::array<std::uint8_t, 8>& fixedIv)
    : c_(context),
      client_(config, context.clock),
      server_({flags_, context.state, context.queue, context.ui, context.host, context.clock,
               config.proofConstant}),
      transport_(flags_, context.state, client_, server_.connection(), context.serial),
      link_(transport_, flags_, context.state, context.clock) {
    link_.setFixedIv(fixedIv);
}

void RemoteAccess::setTimeouts(const LinkTimeouts& timeouts) {
    timeouts_ = timeouts;
    client_.setTimeouts(timeouts);
    server_.setTimeouts(timeouts);
    transport_.setTimeouts(timeouts);
    link_.setTimeouts(timeouts);
}

RemoteAccess::~RemoteAccess() {
    shutdown();
}

void RemoteAccess::shutdown() {
    // Returns only when the pairing thread has ended, since its jthread joins on destruction.
    operator_.reset();
    server_.stop();
    DisconnectBridge(client_);
}

void RemoteAccess::remoteConnectCommand(const std::string& boardId, const std::string& smsPassword,
                                        const std::string& transmissionKey) {
    if (boardId.size() < 16) {
        c_.ui.beep(Beep::Error);
        c_.ui.messageBox({"IDS_748", {}}, {"IDS_749", {}});
        return;
    }
    c_.host.setRemoteButton(RemoteButton::Connecting);
    link_.setTransmissionKey(transmissionKey);
    if (IsBridgeConnected(client_) || flags_.operatorRunning) {
        closeSession();
        return;
    }
    if (operator_) {
        // A pairing thread that was told to end may still be calling into the front end.
        while (!operator_->finished()) {
            c_.host.waitResponsive(kJoinSliceMs);
        }
        operator_->join();
    }
    operator_ = std::make_unique<OperatorThread>(
        OperatorContext{client_, flags_, c_.state, c_.ui, c_.host, c_.clock}, boardId, smsPassword);
    // Set before start, so the flag is already up when the thread takes its first step.
    flags_.operatorRunning = true;
    operator_->start();
    c_.host.setUsbConnectEnabled(false);
}

void RemoteAccess::closeSession() {
    if (flags_.remoteSession) {
        // Commands still waiting are dropped so that they do not run ahead of EndRemote.
        c_.queue.clear();
        c_.queue.enqueue(code(Command::EndRemote));
        // The wait ends as soon as the task has ended: nothing else clears the session.
        for (std::chrono::milliseconds waited{0};
             waited < timeouts_.sessionEnd && flags_.remoteSession && c_.state.taskRunning;
             waited += kCloseWaitStep) {
            // Waits go in whole steps of 1000 ms: a sessionEnd of 2500 ms allows up to three of
            // them, so 3000 ms.
            c_.host.waitResponsive(static_cast<int>(kCloseWaitStep.count()));
        }
        // A task that outlived the wait must let go of the socket before it closes.
        if (c_.state.taskRunning) {
            c_.host.stopCommTask();
        }
        DisconnectBridge(client_);
        c_.host.setAntennas(false);
        flags_.viaBridge = false;
        flags_.remoteSession = false;
    } else if (flags_.operatorRunning) {
        if (operator_) {
            // This only asks for a stop. The object is kept, and the next connect command or
            // shutdown joins the thread.
            operator_->terminate();
        }
        c_.host.waitResponsive(kTerminateWaitMs);
        flags_.operatorRunning = false;
    }
    c_.host.setRemoteButton(RemoteButton::Idle);
    c_.host.setModuleButtonsEnabled(false);
}

}  // namespace nerim
