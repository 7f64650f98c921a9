// The main window as remote access sees it: the communication task's start and stop and
// the few controls that a remote session switches. Messages and progress go through LinkUi.
#pragma once

namespace nerim {

enum class RemoteButton { Idle, Connecting };

class RemoteHost {
public:
    virtual ~RemoteHost() = default;
    // Starts the communication task on the remote link unless one runs (RunCommTask).
    virtual void runCommTask() = 0;
    // Stops the task without releasing a port (stopTask); waits until it has ended.
    virtual void stopCommTask() = 0;
    virtual bool moduleIdentified() = 0;
    virtual void setRemoteButton(RemoteButton image) = 0;
    virtual void setUsbConnectEnabled(bool enabled) = 0;
    // module_read and module_write.
    virtual void setModuleButtonsEnabled(bool enabled) = 0;
    // The two antenna images: blinking while a session stands, hidden otherwise.
    virtual void setAntennas(bool shown) = 0;
    // Waits with the front end kept responsive.
    virtual void waitResponsive(int ms) = 0;
};

}  // namespace nerim
