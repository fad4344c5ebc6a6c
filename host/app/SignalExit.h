// SIGTERM and SIGINT as an ordinary event: a service manager's stop or
// Ctrl+C reaches the user-interface thread, which then ends the program the
// orderly way.
//
// The signal handler only writes the signal number into a pipe; a
// QSocketNotifier on the pipe's other end calls the handler given here on the
// user-interface thread. Destroying the object restores the signals'
// previous handlers and closes the pipe.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

class CSignalExit : public QObject {
public:
    // Installs the handlers; `onSignal` receives the signal number. Needs the
    // Qt application. One object at a time.
    explicit CSignalExit(std::function<void(int)> onSignal);
    ~CSignalExit() override;

    CSignalExit(const CSignalExit&) = delete;
    CSignalExit& operator=(const CSignalExit&) = delete;

    // Whether the pipe and the handlers are in place.
    bool Installed() const { return m_bInstalled; }

private:
    void OnReadable();

    std::function<void(int)> m_onSignal;
    std::unique_ptr<QSocketNotifier> m_pNotifier;
    bool m_bInstalled = false;
};
