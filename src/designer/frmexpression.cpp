/*
 * Dialog for editing a text object's content and its print format. The constructor builds a hint
 * label, a plain-text editor beside a FieldList, an editable format combo and OK/Cancel buttons,
 * then fills the editor and combo from the given text and format. Activating a field in the list
 * inserts it at the cursor as "[source.field]". After the dialog closes, the caller reads the
 * results back through text() and format().
 */
#include "frmexpression.h"

#include "fieldlist.h"
#include "translateform.h"
#include "uitext.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lirvane {

TfrmExpression::TfrmExpression(const QString &text, const QString &format, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"TfrmExpression"_s);
    setWindowTitle(u"编辑表达式"_s);
    resize(640, 420);
    auto *root = new QVBoxLayout(this);
    auto *hint = new QLabel(u"文字中可以写 [d.字段]、[s.字段]、[PAGE]（页码）和 [PAGES]（总页数）；"
                            "双击右边的字段即可插入。"_s, this);
    hint->setObjectName(u"lblHint"_s);
    hint->setWordWrap(true);
    root->addWidget(hint);
    auto *row = new QHBoxLayout;
    mmExpression = new QPlainTextEdit(this);
    mmExpression->setObjectName(u"mmExpression"_s);
    mmExpression->setPlainText(text);
    // Lets Tab move focus to the next widget instead of typing a tab character into the
    // expression.
    mmExpression->setTabChangesFocus(true);
    row->addWidget(mmExpression, 3);
    tvFields = new FieldList(this);
    row->addWidget(tvFields, 2);
    root->addLayout(row, 1);
    auto *form = new QFormLayout;
    cbbFormat = new QComboBox(this);
    cbbFormat->setObjectName(u"cbbFormat"_s);
    cbbFormat->setEditable(true);
    // The empty first entry means "no format"; the combo is editable, so any other format string
    // can also be typed.
    cbbFormat->addItems({QString(), u"number:2"_s, u"number:0"_s, u"date:yyyy年MM月dd日"_s,
                         u"date:yyyy-MM-dd"_s, u"date:yyyy-MM-dd HH:mm"_s});
    // A format not in the list still shows, because setCurrentText on an editable combo puts it in
    // the edit line.
    cbbFormat->setCurrentText(format);
    form->addRow(u"格式"_s, cbbFormat);
    root->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(u"确定"_s);
    buttons->button(QDialogButtonBox::Cancel)->setText(u"取消"_s);
    root->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(tvFields, &FieldList::fieldActivated, this, [this](const QString &s, const QString &f) {
        // Activating field "name" from source "d" inserts "[d.name]" at the cursor, replacing any
        // selected text, then focus returns to the editor for further typing.
        mmExpression->insertPlainText(u"[%1.%2]"_s.arg(s, f));
        mmExpression->setFocus();
    });
    TranslateForm(this);
    translateExtras(this);
}

QString TfrmExpression::text() const
{
    return mmExpression->toPlainText();
}

QString TfrmExpression::format() const
{
    // Surrounding blanks are stripped, so a format of only spaces comes back empty.
    return cbbFormat->currentText().trimmed();
}

} // namespace lirvane
