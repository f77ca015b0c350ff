#pragma once

#include "database.h"
#include "datafolder.h"
#include "messages.h"
#include "testbackend.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace lirvane::testing {

// A fresh data folder in a temporary directory with its database open and every prompt
// recorded. start() belongs in initTestCase(): when it fails no test runs.
class DataFolderFixture
{
public:
    ~DataFolderFixture() { stop(); }

    void start()
    {
        QVERIFY2(m_dir.isValid(), qPrintable(m_dir.errorString()));
        DataFolder::setDataDir(m_dir.path());
        QString error;
        QVERIFY2(m_server.create(m_dir.path(), &error), qPrintable(error));
        QVERIFY2(Database::instance().openDefault(&error), qPrintable(error));
        setPrompter(&m_prompter);
    }

    void stop()
    {
        Database::instance().close();
        setPrompter(nullptr);
        m_server.drop();
    }

    QString path(const QString &name = {}) const
    {
        return name.isEmpty() ? m_dir.path() : m_dir.filePath(name);
    }

    RecordingPrompter &prompter() { return m_prompter; }
    // The test database on the server; empty on SQLite.
    QString serverName() const { return m_server.name(); }

private:
    QTemporaryDir m_dir;
    RecordingPrompter m_prompter;
    ServerDatabase m_server;
};

inline QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace lirvane::testing
