/*
 * A per-test fixture: a temporary folder whose Data subfolder receives a new database, opened as
 * the default connection, a recording prompter installed as the message sink, and the
 * administrator as current user. The destructor removes the prompter and closes the database; the
 * members are then destroyed, the temporary folder last. The static helpers run SQL through
 * runQuery on the default connection. Any failure ends the test run with qFatal, except in scalar,
 * which returns an invalid QVariant instead. Tests create one fixture in init and reset it in
 * cleanup, so each test starts with an empty database.
 */
#pragma once

#include "database.h"
#include "datafolder.h"
#include "ini.h"
#include "messages.h"
#include "records.h"
#include "testbackend.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

// A fresh data folder with its database, and a prompter that records every message.
struct AppFixture
{
    QTemporaryDir dir;
    lirvane::RecordingPrompter prompter;
    lirvane::testing::ServerDatabase server;

    AppFixture()
    {
        lirvane::DataFolder::setDataDir(dir.path() + QStringLiteral("/Data"));
        QString error;
        if (!server.create(dir.path() + QStringLiteral("/Data"), &error))
            qFatal("cannot create the test database: %s", qPrintable(error));
        if (!lirvane::Database::instance().openDefault(&error))
            qFatal("cannot open the test database: %s", qPrintable(error));
        lirvane::setPrompter(&prompter);
        // currentUser() hands back a reference, and this assignment logs the administrator in for
        // every test.
        lirvane::currentUser() = {QStringLiteral("admin"), QStringLiteral("系统管理员"), lirvane::powerAdmin()};
    }
    ~AppFixture()
    {
        // The global prompter is cleared before the `prompter` member is destroyed, so no pointer
        // to it remains.
        lirvane::setPrompter(nullptr);
        lirvane::Database::instance().close();
    }

    QString path(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }

    static void exec(const QString &sql, const lirvane::Params &params = {})
    {
        // A default-constructed QSqlQuery runs on the default connection, the one openDefault
        // opened.
        QSqlQuery q;
        QString error;
        if (!lirvane::runQuery(q, sql, params, &error))
            qFatal("%s: %s", qPrintable(sql), qPrintable(error));
    }
    // Inserts one row; the keys of `values` name the table's columns.
    static void insert(const QString &table, const lirvane::Params &values)
    {
        QStringList holders;
        // Both the column list and the placeholders come from keys() of the same map, so they line
        // up. Example: {ReceiptNO, Total} gives "(ReceiptNO, Total) VALUES (:ReceiptNO, :Total)".
        for (const QString &k : values.keys())
            holders.append(QLatin1Char(':') + k);
        exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                 .arg(table, values.keys().join(QStringLiteral(", ")), holders.join(QStringLiteral(", "))),
             values);
    }
    // Stores a receipt heading; `fields` names further tb_ReceiptMain columns.
    static void addReceipt(const QString &number, const QString &date, const QVariantMap &fields = {})
    {
        lirvane::Params p = fields;
        p.insert(QStringLiteral("ReceiptNO"), number);
        p.insert(QStringLiteral("ReceiptDate"), date);
        // Total gets "0.00" unless the caller gives one; tst_desk passes plain integers here for
        // sorting.
        if (!p.contains(QStringLiteral("Total")))
            p.insert(QStringLiteral("Total"), QStringLiteral("0.00"));
        insert(QStringLiteral("tb_ReceiptMain"), p);
    }
    // The first column of every row, joined by commas.
    static QString joined(const QString &sql)
    {
        QSqlQuery q;
        QString error;
        if (!lirvane::runQuery(q, sql, {}, &error))
            qFatal("%s: %s", qPrintable(sql), qPrintable(error));
        QStringList out;
        while (q.next())
            out.append(q.value(0).toString());
        // Example: rows 'A' and 'B' give "A,B"; no rows give an empty string.
        return out.join(QLatin1Char(','));
    }
    static QVariant scalar(const QString &sql, const lirvane::Params &params = {})
    {
        QSqlQuery q;
        QString error;
        // A failed query or an empty result both give an invalid QVariant, which toInt() and
        // toLongLong() read as 0.
        if (!lirvane::runQuery(q, sql, params, &error) || !q.next())
            return {};
        return q.value(0);
    }
};
