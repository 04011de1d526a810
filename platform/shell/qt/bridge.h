// The object the page reaches through the web channel as "loom": its slots
// hand each message to the shell.
#pragma once

#include <QObject>
#include <QString>

namespace shell::qt {

class Shell;

class Bridge : public QObject {
    Q_OBJECT
public:
    explicit Bridge(Shell& shell) : shell_(shell) {}

public Q_SLOTS:
    void call(const QString& message);
    void startMove();
    void startResize(const QString& edge);

private:
    Shell& shell_;
};

}  // namespace shell::qt
