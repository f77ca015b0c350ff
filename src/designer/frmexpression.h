#pragma once

#include <QDialog>

class QComboBox;
class QPlainTextEdit;

namespace lirvane {

class FieldList;

// Edits the content of a text object: literal text with [source.field], [PAGE] and
// [PAGES] in it, and the format its values are printed in. A field activated in the list
// is inserted at the cursor.
class TfrmExpression : public QDialog
{
    Q_OBJECT

public:
    TfrmExpression(const QString &text, const QString &format, QWidget *parent = nullptr);

    QString text() const;
    QString format() const;

private:
    QPlainTextEdit *mmExpression = nullptr;
    QComboBox *cbbFormat = nullptr;
    FieldList *tvFields = nullptr;
};

} // namespace lirvane
