#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Runs the built lirvane-cli (its path comes from the test's LIRVANE_CLI_PATH) as a script
// would, feeding `input` to its standard input.
struct CliRun
{
    int exitCode = -1; // -1: it crashed or did not finish
    QString out;
    QString err;
};

inline CliRun runCli(const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    p.start(QString::fromUtf8(LIRVANE_CLI_PATH), args);
    p.write(input);
    p.closeWriteChannel();
    CliRun r;
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
