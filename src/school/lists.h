#pragma once

#include "records.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace lirvane {

class StatementBatch;

// The twelve simple catalogues and the lookups the windows share. Table and column names
// are checked against the program's own lists; any other name is refused.
namespace Lists {

// The canonical name of a catalogue table ("tb_Recheck" → "tb_ReCheck"), or empty.
QString catalogTable(const QString &name);

struct NameRow
{
    qint64 id = 0;
    QString name;
};

// All rows, newest first. *ok false on a database error (reported).
QList<NameRow> FillNameGrid(const QString &table, bool *ok = nullptr);
// Names are stored trimmed. True only when a row was written.
bool InsertName(const QString &table, const QString &name);
bool UpdateName(const QString &table, qint64 id, const QString &name);
bool DeleteName(const QString &table, qint64 id);

// Column `column` of the newest `limit` rows of `table`, newest first. Besides the
// catalogues this serves tb_Student.StudentName.
QStringList BindTopCombo(const QString &table, const QString &column, int limit = 30);
QStringList BindNameCombo(const QString &table);
// Every name, oldest first.
QStringList GetNameList(const QString &table);

// Charge items whose code or name contains `search` (trimmed; empty lists all), newest
// first; Price has two decimals.
QList<TProduct> FillProductGrid(const QString &search);

// Whether the register holds a student of this number and name. Student numbers are
// compared without letter case ("S0050" and "s0050" are one student), names exactly.
bool StudentExists(const QString &studentNO, const QString &studentName);
// StudentExists() in two steps, so the read travels with other statements: the lookup,
// then whether its rows hold the number.
int addStudentLookup(StatementBatch &batch, const QString &studentName);
bool studentIn(const QList<QVariantList> &rows, const QString &studentNO);
// The form of a student number in which numbers that differ only in letter case agree.
QString studentNumberKey(const QString &studentNO);
bool InsertStudent(const TStudent &student);
// The same row added to a batch, to be stored with the statements beside it.
void addStudentInsert(StatementBatch &batch, const TStudent &student);
// The newest student of that name, if any.
bool LoadStudentByName(const QString &name, TStudent *student);
// The one student of that number (letter case aside); false when none or several have it.
bool LoadStudentByNumber(const QString &studentNO, TStudent *student);

// Valid user names, for the login combo.
QStringList BindUserCombo();

// Names of the files in `folder` (not its sub-folders) whose last four characters equal
// `extension` exactly (an empty extension takes every file); with `strip` set the first
// occurrence of the extension is removed, letter case ignored. Sorted by name.
QStringList SearchFiles(const QString &folder, bool strip, const QString &extension);
// The receipt layouts of the data folder, without ".fr3".
QStringList ListTemplates();

} // namespace Lists
} // namespace lirvane
