#pragma once

#include <QDate>
#include <QString>

namespace lirvane::DemoData {

// Whether the database holds no receipt, charge item or student: only then may a sample
// school be filled in, so no school's own data is ever mixed with made-up names.
bool databaseIsEmpty();

struct Summary
{
    int catalogueNames = 0;
    int items = 0;
    int students = 0;
    int receipts = 0;
};

// Fills a small sample school: every catalogue, 20 charge items, 50 students, 30 of them
// owing their course in three instalments (a few with a discount), and 200 receipts
// spread over the two months before `today`, 15 of them paying a first instalment (the same every time for the same
// day). Refused on a database that is not empty. The lists, items and students go in one
// transaction; the receipts are stored one by one through the normal save, so the running
// number advances as at the desk. False with *error when refused or on the first failure.
bool fillSampleSchool(const QDate &today, Summary *summary, QString *error);

} // namespace lirvane::DemoData
