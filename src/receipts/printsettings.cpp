/*
 * Reads and writes the one print-settings row of tb_PrintSetting, the row with ID 1. load runs a
 * single SELECT and copies its six columns into a TPrintSetting. save trims the four editable
 * fields and opens a Transaction. Inside it, save reloads the stored row and compares the old and
 * new values as JSON objects, so an unchanged save returns true without writing. A changed save
 * runs one UPDATE and passes the transaction to Audit::commitWith with a change record of the
 * before and after objects, so the update and its log row are committed together.
 */
#include "printsettings.h"

#include "audit.h"
#include "database.h"

#include <QJsonObject>
#include <QSqlQuery>

namespace lirvane::PrintSettings {

std::optional<TPrintSetting> load(QString *error)
{
    QSqlQuery q;
    if (!runQuery(q, QStringLiteral("SELECT ID, Logo, QRCode, ReceiptTitle, RightRemark, BottomRemark "
                                    "FROM tb_PrintSetting WHERE ID = 1"),
                  {}, error))
        return std::nullopt;
    // A missing row is an error rather than a default-built setting, because every caller expects
    // the ID 1 row to exist.
    if (!q.next()) {
        if (error)
            *error = QStringLiteral("数据库中没有打印设置。");
        return std::nullopt;
    }
    TPrintSetting s;
    s.id = q.value(0).toString();
    s.Logo = q.value(1).toString();
    s.QRCode = q.value(2).toString();
    s.ReceiptTitle = q.value(3).toString();
    s.RightRemark = q.value(4).toString();
    s.BottomRemark = q.value(5).toString();
    return s;
}

namespace {

QJsonObject json(const TPrintSetting &s)
{
    // id and RightRemark are left out because save never writes them, so a difference there counts
    // as no change and never reaches the log.
    return {{QStringLiteral("Logo"), s.Logo},
            {QStringLiteral("QRCode"), s.QRCode},
            {QStringLiteral("ReceiptTitle"), s.ReceiptTitle},
            {QStringLiteral("BottomRemark"), s.BottomRemark}};
}

} // namespace

bool save(const TPrintSetting &given, QString *error)
{
    TPrintSetting s;
    s.Logo = given.Logo.trimmed();
    s.QRCode = given.QRCode.trimmed();
    s.ReceiptTitle = given.ReceiptTitle.trimmed();
    s.BottomRemark = given.BottomRemark.trimmed();
    Transaction tx;
    if (!tx.begin(error))
        return false;
    const auto before = load(error);
    if (!before)
        return false;
    // Returns true when nothing differs, with nothing written and no log row.
    if (json(*before) == json(s))
        return true;
    QSqlQuery q;
    return runQuery(q, QStringLiteral("UPDATE tb_PrintSetting SET Logo = :logo, QRCode = :qr, ReceiptTitle = :title, "
                                      "BottomRemark = :remark WHERE ID = 1"),
                    {{QStringLiteral("logo"), s.Logo},
                     {QStringLiteral("qr"), s.QRCode},
                     {QStringLiteral("title"), s.ReceiptTitle},
                     {QStringLiteral("remark"), s.BottomRemark}},
                    error)
        && Audit::commitWith(tx, Audit::recordChange(Audit::Action::printSettings(), {}, json(*before), json(s)),
                             error);
}

} // namespace lirvane::PrintSettings
