/*
 * Builds the receipt entry page: a grid of student particulars and class lists, a row for what the
 * student owes, payment and staff lists with the totals and four action buttons, and an item grid.
 * Each list combo carries its table name as a property and is refilled by refreshCombo. The
 * payment and staff combos also get back the choice that a successful new save wrote to the
 * settings. The page holds either a new receipt or one loaded by loadReceipt; m_loaded, the hidden
 * number label, the enabled edit button and m_loadedPaid mark the loaded state, and
 * leaveLoadedReceipt undoes it and restores the clock box. Both saves go from CollectReceiptValues
 * to ReceiptStore under the m_saving guard, then finishSave resets the page and signals announce
 * the stored number. keyPressEvent and eventFilter route Enter and mouse actions on the number
 * field.
 */
#include "entrypage.h"
#include "firststarthint.h"

#include "ini.h"
#include "itemgrid.h"
#include "lists.h"
#include "messages.h"
#include "money.h"
#include "numbering.h"
#include "settings.h"
#include "widgethelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace lirvane {

namespace {

// Name of the dynamic property in which addCombo stores each combo's list table; refreshCombo
// reads it back to know what to bind.
const char kTableProperty[] = "lirvaneTable";

// Where the desk remembers the clerk's last choice of a list that a receipt takes over
// from the one before (payment and staff); empty for the other lists.
QString lastUsedKey(const QComboBox *combo)
{
    static const QStringList remembered = {QStringLiteral("cbbPayType"), QStringLiteral("cbbAccountant"),
                                           QStringLiteral("cbbRecheck"), QStringLiteral("cbbCashier")};
    // Only these four object names give a key; it drops the three-letter prefix, so cbbPayType is
    // remembered under LastPayType and cbbSchool gets an empty key.
    return remembered.contains(combo->objectName()) ? QStringLiteral("Last") + combo->objectName().mid(3) : QString();
}

QString refreshName(const QString &comboName)
{
    return QStringLiteral("imgRefresh") + comboName.mid(3); // cbbSchool → imgRefreshSchool
}

void setBold(QWidget *w)
{
    // font() hands back a copy, so the bold flag only takes effect once the changed font is set
    // back on the widget.
    QFont f = w->font();
    f.setBold(true);
    w->setFont(f);
}

} // namespace

ReceiptEntryPage::ReceiptEntryPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tsEdit"));

    auto *student = new QGridLayout;
    student->setHorizontalSpacing(6);
    student->setVerticalSpacing(6);
    // Four columns of label, field and refresh button.
    for (int c = 0; c < 4; ++c) {
        // Column c of the grid uses grid columns 3c for the label, 3c+1 for the field (the only
        // stretching one) and 3c+2 for the refresh button, at least 22 px wide; c = 2 gives 6, 7
        // and 8.
        student->setColumnStretch(c * 3 + 1, 1);
        student->setColumnMinimumWidth(c * 3 + 2, 22);
    }

    edtStudentNO = addEdit(student, 0, 0, QStringLiteral("学生编号"), QStringLiteral("edtStudentNO"));
    setBold(edtStudentNO);
    cbbStudentName = addCombo(student, 1, 0, QStringLiteral("学生姓名"), QStringLiteral("cbbStudentName"),
                              QStringLiteral("tb_Student"), true);
    edtStudentPhone = addEdit(student, 2, 0, QStringLiteral("学生电话"), QStringLiteral("edtStudentPhone"));
    edtFatherPhone = addEdit(student, 3, 0, QStringLiteral("父亲电话"), QStringLiteral("edtFatherPhone"));
    edtMotherPhone = addEdit(student, 4, 0, QStringLiteral("母亲电话"), QStringLiteral("edtMotherPhone"));

    edtWeixin = addEdit(student, 0, 1, QStringLiteral("微信"), QStringLiteral("edtWeixin"));
    edtQQ = addEdit(student, 1, 1, QStringLiteral("QQ"), QStringLiteral("edtQQ"));
    edtEmail = addEdit(student, 2, 1, QStringLiteral("Email"), QStringLiteral("edtEmail"));
    edtIDCard = addEdit(student, 3, 1, QStringLiteral("身份证号"), QStringLiteral("edtIDCard"));
    edtAddress = addEdit(student, 4, 1, QStringLiteral("现在住址"), QStringLiteral("edtAddress"));

    cbbSchool = addCombo(student, 0, 2, QStringLiteral("学校信息"), QStringLiteral("cbbSchool"), QStringLiteral("tb_School"), true);
    cbbMajor = addCombo(student, 1, 2, QStringLiteral("上课内容"), QStringLiteral("cbbMajor"), QStringLiteral("tb_Major"), true);
    cbbTeacher = addCombo(student, 2, 2, QStringLiteral("上课老师"), QStringLiteral("cbbTeacher"), QStringLiteral("tb_Teacher"), true);
    cbbClasstime = addCombo(student, 3, 2, QStringLiteral("上课时间"), QStringLiteral("cbbClasstime"), QStringLiteral("tb_Classtime"), true);
    cbbClassroom = addCombo(student, 4, 2, QStringLiteral("上课地点"), QStringLiteral("cbbClassroom"), QStringLiteral("tb_Classroom"), true);

    cbbGrade = addCombo(student, 0, 3, QStringLiteral("班级信息"), QStringLiteral("cbbGrade"), QStringLiteral("tb_Grade"), true);
    edtReceiptNO = addEdit(student, 1, 3, QStringLiteral("收据编号"), QStringLiteral("edtReceiptNO"));
    setBold(edtReceiptNO);
    // Only shown until FormShow puts the number from GetNextReceiptNO here.
    edtReceiptNO->setText(QStringLiteral("000001"));
    edtReceiptNO->setToolTip(QStringLiteral("单击: 获取最新收据编号\r\n双击: 重新设置收据编号"));
    // Lets eventFilter see presses and double clicks on the number field.
    edtReceiptNO->installEventFilter(this);

    auto *lblDate = new QLabel(QStringLiteral("开单日期"), this);
    edtReceiptDate = new QDateEdit(QDate::currentDate(), this);
    edtReceiptDate->setObjectName(QStringLiteral("edtReceiptDate"));
    edtReceiptDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edtReceiptDate->setCalendarPopup(true);
    setBold(edtReceiptDate);
    lblDate->setBuddy(edtReceiptDate);
    // Date and time use the fourth column's label and field slots (9 and 10) in rows 2 and 3,
    // which that column's list and number field leave free; the check box takes refresh slot 11.
    student->addWidget(lblDate, 2, 9, Qt::AlignRight);
    student->addWidget(edtReceiptDate, 2, 10);

    auto *lblTime = new QLabel(QStringLiteral("开单时间"), this);
    stmpckrReceiptTime = new QTimeEdit(QTime::currentTime(), this);
    stmpckrReceiptTime->setObjectName(QStringLiteral("stmpckrReceiptTime"));
    stmpckrReceiptTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    setBold(stmpckrReceiptTime);
    lblTime->setBuddy(stmpckrReceiptTime);
    chkUpdateCurTime = new QCheckBox(this);
    chkUpdateCurTime->setObjectName(QStringLiteral("chkUpdateCurTime"));
    chkUpdateCurTime->setToolTip(QStringLiteral("选择后将会自动更新当前时间！"));
    student->addWidget(lblTime, 3, 9, Qt::AlignRight);
    student->addWidget(stmpckrReceiptTime, 3, 10);
    student->addWidget(chkUpdateCurTime, 3, 11);
    // Only a user's click emits clicked, so the setChecked calls in FormShow, loadReceipt and
    // leaveLoadedReceipt change the box without writing the stored setting.
    connect(chkUpdateCurTime, &QCheckBox::clicked, this, [](bool on) {
        IniWriteBool(Settings::main(), QStringLiteral("UpdateCurTime"), on);
    });

    lblOwing = new QLabel(this);
    lblOwing->setObjectName(QStringLiteral("lblOwing"));
    lblOwing->setWordWrap(true);
    lblOwing->setStyleSheet(QStringLiteral("QLabel { color: #b00000; font-weight: bold; }"));
    lstChargeLines = new QListWidget(this);
    lstChargeLines->setObjectName(QStringLiteral("lstChargeLines"));
    lstChargeLines->setToolTip(QStringLiteral("回车或单击：把这一项还欠的金额收入明细"));
    // Four text lines tall plus 8 px for the frame and margins.
    lstChargeLines->setFixedHeight(lstChargeLines->fontMetrics().height() * 4 + 8);
    lstChargeLines->setMinimumWidth(360);
    lstChargeLines->installEventFilter(this);
    // A click takes the clicked row; Enter on the list is taken in eventFilter, which is why the
    // filter is installed on it.
    connect(lstChargeLines, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { takeChargeLine(lstChargeLines->row(item)); });
    auto *owingRow = new QHBoxLayout;
    owingRow->addWidget(lblOwing, 1, Qt::AlignTop);
    owingRow->addWidget(lstChargeLines);
    lblOwing->hide();
    lstChargeLines->hide();

    auto *bvl1 = new QFrame(this);
    bvl1->setObjectName(QStringLiteral("bvl1"));
    bvl1->setFrameShape(QFrame::HLine);
    bvl1->setFrameShadow(QFrame::Sunken);

    auto *payment = new QGridLayout;
    payment->setHorizontalSpacing(6);
    payment->setVerticalSpacing(6);
    // Same three-slot column scheme as the student grid, with three columns: stretch on grid
    // columns 1, 4 and 7.
    for (int c = 0; c < 3; ++c) {
        payment->setColumnStretch(c * 3 + 1, 1);
        payment->setColumnMinimumWidth(c * 3 + 2, 22);
    }
    cbbPayType = addCombo(payment, 0, 0, QStringLiteral("付款方式"), QStringLiteral("cbbPayType"), QStringLiteral("tb_PayType"), false);
    cbbAccountant = addCombo(payment, 0, 1, QStringLiteral("会计老师"), QStringLiteral("cbbAccountant"), QStringLiteral("tb_Accountant"), false);
    cbbRecheck = addCombo(payment, 0, 2, QStringLiteral("复核老师"), QStringLiteral("cbbRecheck"), QStringLiteral("tb_Recheck"), false);
    // Span 2 gives the remark field 3*2-2 = 4 grid columns (1 to 4), so its refresh button lands
    // in column 5, the slot the second column's button takes in row 0.
    cbbRemarkMain = addCombo(payment, 1, 0, QStringLiteral("收据备注"), QStringLiteral("cbbRemarkMain"), QStringLiteral("tb_Remark"), true, 2);
    cbbRemarkMain->setToolTip(QStringLiteral("当收据模板不支持每个产品分别备注时使用"));
    cbbCashier = addCombo(payment, 1, 2, QStringLiteral("出纳老师"), QStringLiteral("cbbCashier"), QStringLiteral("tb_Cashier"), false);

    auto *lblBig = new QLabel(QStringLiteral("合计总额"), this);
    edtTotalMoneyBig = new QLineEdit(QStringLiteral("零元零角零分"), this);
    edtTotalMoneyBig->setObjectName(QStringLiteral("edtTotalMoneyBig"));
    edtTotalMoneyBig->setReadOnly(true);
    // Disabled as well as read-only, so focus never stops on the totals; the stylesheet below
    // colours their disabled text.
    edtTotalMoneyBig->setEnabled(false);
    payment->addWidget(lblBig, 2, 0, Qt::AlignRight);
    // Spans grid columns 1 to 4, as wide as the remark field above it.
    payment->addWidget(edtTotalMoneyBig, 2, 1, 1, 4);
    auto *lblSmall = new QLabel(QStringLiteral("合计小写"), this);
    edtTotalMoney = new QLineEdit(QStringLiteral("0.00"), this);
    edtTotalMoney->setObjectName(QStringLiteral("edtTotalMoney"));
    edtTotalMoney->setReadOnly(true);
    edtTotalMoney->setEnabled(false);
    edtTotalMoney->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    payment->addWidget(lblSmall, 2, 6, Qt::AlignRight);
    payment->addWidget(edtTotalMoney, 2, 7);
    for (QLineEdit *e : {edtTotalMoneyBig, edtTotalMoney}) {
        QFont f = e->font();
        f.setBold(true);
        e->setFont(f);
        e->setStyleSheet(QStringLiteral("QLineEdit:disabled { color: #b00000; }"));
    }
    // The widest total the grid can show (13 whole digits, a sign, two decimals) fits
    // whole; the save refuses what a receipt cannot print, but the box never hides digits.
    edtTotalMoney->setMinimumWidth(edtTotalMoney->fontMetrics().horizontalAdvance(QStringLiteral("-99999999999999.99"))
                                   + 24);

    btnOnlyAdd = new QPushButton(QStringLiteral("新增"), this);
    btnOnlyAdd->setObjectName(QStringLiteral("btnOnlyAdd"));
    btnAddPrint = new QPushButton(QStringLiteral("新增并打印"), this);
    btnAddPrint->setObjectName(QStringLiteral("btnAddPrint"));
    // Being the default button is not the only route: keyPressEvent clicks this button itself for
    // a plain Enter outside the grid.
    btnAddPrint->setDefault(true);
    btnClean = new QPushButton(QStringLiteral("清空"), this);
    btnClean->setObjectName(QStringLiteral("btnClean"));
    btnClean->setToolTip(QStringLiteral("清空学生信息和全部明细"));
    btnEdit = new QPushButton(QStringLiteral("修改"), this);
    btnEdit->setObjectName(QStringLiteral("btnEdit"));
    btnEdit->setEnabled(false);
    // 104 x 30 is the floor; finishTranslation widens a button whose caption needs more but never
    // narrows it below 104.
    for (QPushButton *b : {btnOnlyAdd, btnAddPrint, btnClean, btnEdit})
        b->setMinimumSize(104, 30);
    btnOnlyAdd->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    btnAddPrint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    // Not Ctrl+E: a line editor takes that for the end of the line.
    btnEdit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    btnClean->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    // btnOnlyAddClick and btnEditClick return the stored number, so lambdas drop it here;
    // btnAddPrintClick relies on that return value.
    connect(btnOnlyAdd, &QPushButton::clicked, this, [this] { btnOnlyAddClick(); });
    connect(btnAddPrint, &QPushButton::clicked, this, &ReceiptEntryPage::btnAddPrintClick);
    connect(btnClean, &QPushButton::clicked, this, &ReceiptEntryPage::btnCleanClick);
    connect(btnEdit, &QPushButton::clicked, this, [this] { btnEditClick(); });
    auto *buttons = new QGridLayout;
    buttons->addWidget(btnOnlyAdd, 0, 0);
    buttons->addWidget(btnAddPrint, 0, 1);
    buttons->addWidget(btnClean, 1, 0);
    buttons->addWidget(btnEdit, 1, 1);

    // Hidden holder of the number of the receipt loaded from records; "0" means the page holds a
    // new receipt, and loadedReceiptNO reports this text.
    lblReceiptNO = new QLabel(QStringLiteral("0"), this);
    lblReceiptNO->setObjectName(QStringLiteral("lblReceiptNO"));
    lblReceiptNO->setVisible(false);

    auto *paymentRow = new QHBoxLayout;
    paymentRow->addLayout(payment, 1);
    paymentRow->addSpacing(12);
    paymentRow->addLayout(buttons);

    sgAdd = new ItemGrid(this);
    sgAdd->setMinimumHeight(295);
    // The grid reports its total as text; setTotal shows it in figures and in capitals.
    connect(sgAdd, &ItemGrid::totalChanged, this, &ReceiptEntryPage::setTotal);
    // The grid's request to leave sends focus back to the student name and closes any open cell
    // editor.
    connect(sgAdd, &ItemGrid::leaveRequested, this, &ReceiptEntryPage::focusStudent);
    // F2 while the page is shown goes to line 1 of the grid; inside the grid it keeps its
    // usual meaning (edit the current cell).
    auto *toGrid = new QShortcut(QKeySequence(Qt::Key_F2), this);
    toGrid->setObjectName(QStringLiteral("scGoToGrid"));
    toGrid->setContext(Qt::WindowShortcut);
    connect(toGrid, &QShortcut::activated, this, [this] {
        const QWidget *focus = QApplication::focusWidget();
        // Focus counts as inside the grid when it is the grid itself or any child of it, such as
        // an open cell editor.
        if (focus && (focus == sgAdd || sgAdd->isAncestorOf(focus)))
            sgAdd->editCurrent();
        else
            sgAdd->goToCell(0, ItemGrid::ColCode);
    });

    m_firstStartHint = new FirstStartHint(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_firstStartHint);
    layout->addLayout(student);
    layout->addLayout(owingRow);
    layout->addWidget(bvl1);
    layout->addLayout(paymentRow);
    // Stretch factor 1: the item grid takes all spare height of the page.
    layout->addWidget(sgAdd, 1);

    m_pmCleanStudent = new QMenu(this);
    m_pmCleanStudent->setObjectName(QStringLiteral("pmCleanStudent"));
    QAction *cleanStudent = m_pmCleanStudent->addAction(QStringLiteral("清空学生信息"));
    cleanStudent->setObjectName(QStringLiteral("mniCleanStudent"));
    connect(cleanStudent, &QAction::triggered, this, &ReceiptEntryPage::ClearStudentFields);

    // activated comes from the user's choice, not from setCurrentIndex or setEditText, so the
    // page's own changes to the name do not reload a student.
    connect(cbbStudentName, &QComboBox::activated, this, &ReceiptEntryPage::LoadStudentByName);
    // editingFinished fires on Enter or when focus leaves the field, so a number is looked up once
    // it is typed in full.
    connect(edtStudentNO, &QLineEdit::editingFinished, this, &ReceiptEntryPage::LoadStudentByNumber);
    // Coming to the page (Alt+1) is coming to where a receipt starts.
    setFocusProxy(cbbStudentName);

    // Tab order as a counter clerk fills a receipt: who the student is and what the student
    // owes (when anything), the class, how it is paid and by whom, then the items; the
    // particulars typed only for a new student and the receipt's own number, date and time
    // (set by the desk) come after the buttons.
    const QList<QWidget *> order = {cbbStudentName, lstChargeLines, edtStudentNO, edtStudentPhone,
                                    cbbMajor, cbbGrade, cbbTeacher, cbbClasstime, cbbClassroom, cbbSchool,
                                    cbbPayType, cbbAccountant, cbbRecheck, cbbCashier, cbbRemarkMain,
                                    sgAdd, btnAddPrint, btnOnlyAdd, btnClean, btnEdit,
                                    edtFatherPhone, edtMotherPhone, edtWeixin, edtQQ, edtEmail, edtIDCard,
                                    edtAddress, edtReceiptNO, edtReceiptDate, stmpckrReceiptTime,
                                    chkUpdateCurTime};
    // Links consecutive pairs: n widgets take n-1 setTabOrder calls, the last one linking the time
    // edit to the check box.
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order.at(i), order.at(i + 1));
    keepOneLineBelow(this);
}

QLineEdit *ReceiptEntryPage::addEdit(QGridLayout *grid, int row, int col, const QString &label,
                                     const QString &name)
{
    // The label goes right-aligned into slot 3*col and the field into 3*col+1; a plain field
    // leaves the refresh slot 3*col+2 empty.
    auto *l = new QLabel(label, this);
    auto *e = new QLineEdit(this);
    e->setObjectName(name);
    l->setBuddy(e);
    grid->addWidget(l, row, col * 3, Qt::AlignRight);
    grid->addWidget(e, row, col * 3 + 1);
    return e;
}

QComboBox *ReceiptEntryPage::addCombo(QGridLayout *grid, int row, int col, const QString &label,
                                      const QString &name, const QString &table, bool editable, int span)
{
    auto *l = new QLabel(label, this);
    auto *c = new QComboBox(this);
    c->setObjectName(name);
    c->setEditable(editable);
    if (editable)
        c->setInsertPolicy(QComboBox::NoInsert);
    c->setProperty(kTableProperty, table);
    // Keeps each combo at least eight characters wide, whatever its list holds.
    c->setMinimumContentsLength(8);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    l->setBuddy(c);
    grid->addWidget(l, row, col * 3, Qt::AlignRight);
    // Span 1 keeps one grid column; span s covers 3s-2 columns, so the field ends just before the
    // s-th column's refresh slot, where the button goes.
    grid->addWidget(c, row, col * 3 + 1, 1, span == 1 ? 1 : 3 * span - 2);
    QToolButton *refresh = makeRefreshButton(this, refreshName(name));
    grid->addWidget(refresh, row, col * 3 + 1 + (span == 1 ? 1 : 3 * span - 2));
    // The combo is captured, so each button refreshes only its own list.
    connect(refresh, &QToolButton::clicked, this, [this, c] { refreshCombo(c); });
    return c;
}

void ReceiptEntryPage::refreshCombo(QComboBox *combo)
{
    // The table name comes from the property addCombo set.
    const QString table = combo->property(kTableProperty).toString();
    // The student list is refreshed under the name shown: only picking a name (or typing
    // one) chooses the student a receipt is for.
    if (combo == cbbStudentName) {
        const QString shown = combo->currentText();
        RebindComboKeepingChoice(combo, Lists::BindTopCombo(table, QStringLiteral("StudentName")));
        // A name that was empty stays empty after rebinding; signals are blocked while it is
        // cleared, and blockSignals returns the earlier state so it can be put back.
        if (shown.isEmpty()) {
            const bool blocked = combo->blockSignals(true);
            combo->setCurrentIndex(-1);
            combo->setEditText(QString());
            combo->blockSignals(blocked);
        }
    } else {
        BindComboBox(combo, Lists::BindNameCombo(table));
        // The clerk's last choice when the list still has it, else the newest entry.
        if (const QString key = lastUsedKey(combo); !key.isEmpty()) {
            const QString last = IniReadString(Settings::main(), key, QString());
            // Exact, case-sensitive match; an empty stored value skips the search, and a value the
            // list no longer has leaves the binding's own selection.
            const int at = last.isEmpty() ? -1 : combo->findText(last, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (at >= 0) {
                // Blocked so putting back the remembered choice does not run as a change of
                // selection.
                const bool blocked = combo->blockSignals(true);
                combo->setCurrentIndex(at);
                combo->blockSignals(blocked);
            }
        }
    }
}

void ReceiptEntryPage::bindAllCombos()
{
    // Each of the twelve combos made by addCombo, including the student name list.
    for (QComboBox *c : {cbbStudentName, cbbSchool, cbbGrade, cbbMajor, cbbTeacher, cbbClasstime,
                         cbbClassroom, cbbPayType, cbbAccountant, cbbRecheck, cbbCashier, cbbRemarkMain})
        refreshCombo(c);
}

void ReceiptEntryPage::FormShow()
{
    edtReceiptNO->setText(GetNextReceiptNO());
    updateCurrentTime();
    // Ticked when the settings hold no value yet.
    chkUpdateCurTime->setChecked(IniReadBool(Settings::main(), QStringLiteral("UpdateCurTime"), true));
    bindAllCombos();
    // No student is proposed: a receipt stored at once would go to whoever was newest.
    ClearStudentFields();
    // Only the grid's current cell is set here; focus goes to the student name just below.
    sgAdd->setCurrentCell(0, ItemGrid::ColCode);
    // A receipt starts with its student.
    cbbStudentName->setFocus(Qt::OtherFocusReason);
    m_firstStartHint->refresh();
}

void ReceiptEntryPage::finishTranslation()
{
    // Run after captions change: a longer caption widens its button, while 104 px stays the least
    // width.
    for (QPushButton *b : {btnOnlyAdd, btnAddPrint, btnClean, btnEdit})
        b->setMinimumWidth(std::max(104, b->sizeHint().width()));
}

void ReceiptEntryPage::updateCurrentTime()
{
    // Date and time come from one reading of the clock, so they cannot fall on two sides of
    // midnight.
    const QDateTime now = QDateTime::currentDateTime();
    edtReceiptDate->setDate(now.date());
    stmpckrReceiptTime->setTime(now.time());
}

void ReceiptEntryPage::followClock()
{
    // Only when the box is ticked; loadReceipt unticks it, so a loaded receipt keeps its stored
    // date and time.
    if (chkUpdateCurTime->isChecked())
        updateCurrentTime();
}

void ReceiptEntryPage::ClearStudentFields()
{
    // The payment, accountant, recheck and cashier combos are left alone, so the next receipt
    // keeps them.
    for (QLineEdit *e : {edtStudentNO, edtStudentPhone, edtFatherPhone, edtMotherPhone, edtWeixin, edtQQ,
                         edtEmail, edtIDCard, edtAddress})
        e->clear();
    // No list entry stays current either: the first Down then offers the newest, and an
    // empty field is not the entry it was.
    for (QComboBox *c : {cbbStudentName, cbbSchool, cbbMajor, cbbTeacher, cbbClasstime, cbbClassroom,
                         cbbGrade, cbbRemarkMain}) {
        c->setCurrentIndex(-1);
        c->setEditText(QString());
    }
    // The page holds a new receipt from now on.
    leaveLoadedReceipt();
    // Runs after leaving the loaded receipt, so m_loadedPaid is already empty when the owing
    // display is rebuilt.
    refreshOwing();
}

void ReceiptEntryPage::LoadStudentByName()
{
    // Trimmed only for the lookup; the fallback keeps the text as typed, surrounding spaces
    // included.
    const QString name = cbbStudentName->currentText().trimmed();
    TStudent s;
    // A name the register does not hold (any more) leaves its particulars empty rather
    // than keeping the previous student's number, phones and address with it.
    if (name.isEmpty() || !Lists::LoadStudentByName(name, &s)) {
        s = TStudent();
        s.StudentName = cbbStudentName->currentText();
    }
    showStudent(s);
}

void ReceiptEntryPage::LoadStudentByNumber()
{
    // A number typed before any name picks the register's student of that number, so the
    // receipt is written to that student (and what the student owes shows).
    TStudent s;
    // Only with no name entered and a successful lookup; otherwise the typed fields stay as they
    // are and only the owing display is refreshed.
    if (cbbStudentName->currentText().trimmed().isEmpty()
        && Lists::LoadStudentByNumber(edtStudentNO->text(), &s))
        showStudent(s);
    else
        refreshOwing();
}

void ReceiptEntryPage::showStudent(const TStudent &s)
{
    // Every shown field is overwritten, empty values included, so nothing of an earlier student
    // remains; payment, staff and remark combos are untouched.
    edtStudentNO->setText(s.StudentNO);
    cbbStudentName->setEditText(s.StudentName);
    edtStudentPhone->setText(s.StudentPhone);
    edtFatherPhone->setText(s.FatherPhone);
    edtMotherPhone->setText(s.MotherPhone);
    edtWeixin->setText(s.Weixin);
    edtQQ->setText(s.QQ);
    edtEmail->setText(s.Email);
    edtIDCard->setText(s.IDCard);
    edtAddress->setText(s.Address);
    cbbSchool->setEditText(s.School);
    cbbGrade->setEditText(s.Grade);
    cbbMajor->setEditText(s.Major);
    cbbTeacher->setEditText(s.Teacher);
    cbbClasstime->setEditText(s.Classtime);
    cbbClassroom->setEditText(s.Classroom);
    refreshOwing();
}

void ReceiptEntryPage::edtReceiptNOClick()
{
    edtReceiptNO->setText(GetNextReceiptNO());
}

void ReceiptEntryPage::setReceiptNO(const QString &number)
{
    edtReceiptNO->setText(number);
}

QString ReceiptEntryPage::loadedReceiptNO() const
{
    // "0" while the page holds a new receipt, the text leaveLoadedReceipt sets.
    return lblReceiptNO->text();
}

void ReceiptEntryPage::setTotal(const QString &total)
{
    // The figures are shown as given; only the capitals depend on parsing them.
    edtTotalMoney->setText(total);
    // A total beyond what capitals can write shows none rather than a wrong one.
    const auto amount = parseAmount(total);
    // Either step can fail: a total that does not parse, or one AmountToCapitals cannot write,
    // leaves the capitals field empty.
    const auto caps = amount ? AmountToCapitals(*amount) : std::nullopt;
    edtTotalMoneyBig->setText(caps.value_or(QString()));
}

ReceiptDraft ReceiptEntryPage::CollectReceiptValues() const
{
    ReceiptDraft d;
    d.ReceiptNO = edtReceiptNO->text();
    // Joined as "yyyy-MM-dd HH:mm:ss", the same format loadReceipt parses back from a stored
    // receipt.
    d.ReceiptDate = edtReceiptDate->date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
        + stmpckrReceiptTime->time().toString(QStringLiteral("HH:mm:ss"));
    d.Student.StudentNO = edtStudentNO->text();
    // currentText of an editable combo is its edit text, so a typed name missing from the list is
    // collected as typed.
    d.Student.StudentName = cbbStudentName->currentText();
    d.Student.StudentPhone = edtStudentPhone->text();
    d.Student.FatherPhone = edtFatherPhone->text();
    d.Student.MotherPhone = edtMotherPhone->text();
    d.Student.Weixin = edtWeixin->text();
    d.Student.QQ = edtQQ->text();
    d.Student.Email = edtEmail->text();
    d.Student.IDCard = edtIDCard->text();
    d.Student.Address = edtAddress->text();
    d.Student.School = cbbSchool->currentText();
    d.Student.Grade = cbbGrade->currentText();
    d.Student.Major = cbbMajor->currentText();
    d.Student.Teacher = cbbTeacher->currentText();
    d.Student.Classtime = cbbClasstime->currentText();
    d.Student.Classroom = cbbClassroom->currentText();
    d.PayType = cbbPayType->currentText();
    d.Accountant = cbbAccountant->currentText();
    d.Recheck = cbbRecheck->currentText();
    d.Cashier = cbbCashier->currentText();
    d.Remark = cbbRemarkMain->currentText();
    d.lines = sgAdd->lines();
    // The amounts and total shown: the save refuses a receipt whose figures differ from them.
    d.Total = edtTotalMoney->text();
    return d;
}

namespace {

// Shows `text` in a combo even when the list lacks it: a loaded receipt keeps what it
// stored instead of silently taking the first item.
void showStored(QComboBox *combo, const QString &text)
{
    // Exact, case-sensitive match first, then the editable fallback.
    const int i = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i >= 0) {
        combo->setCurrentIndex(i);
    } else if (combo->isEditable()) {
        combo->setEditText(text);
    } else {
        // A non-editable combo cannot show free text, so the stored value is inserted as the first
        // entry and selected.
        combo->insertItem(0, text);
        combo->setCurrentIndex(0);
    }
}

} // namespace

void ReceiptEntryPage::loadReceipt(const StoredReceipt &r)
{
    // The grid and the per-charge-line sums are cleared first, so nothing of an earlier loaded
    // receipt is mixed in.
    sgAdd->ClearItemGrid();
    m_loadedPaid.clear();
    // The hidden label keeps the stored number that btnEditClick saves under, even if the visible
    // number field is changed.
    lblReceiptNO->setText(r.value(QStringLiteral("ReceiptNO")));
    edtReceiptNO->setText(r.value(QStringLiteral("ReceiptNO")));
    const QDateTime when = QDateTime::fromString(r.value(QStringLiteral("ReceiptDate")),
                                                 QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Only the first load records the clock box and the date and time shown; loading another
    // receipt over a loaded one keeps them, so leaving returns to the state before any load.
    if (!m_loaded) {
        m_clockBeforeLoad = chkUpdateCurTime->isChecked();
        m_whenBeforeLoad = QDateTime(edtReceiptDate->date(), stmpckrReceiptTime->time());
    }
    m_loaded = true;
    // A stored date that does not parse leaves the clock box and the shown date and time
    // unchanged.
    if (when.isValid()) {
        // A loaded receipt keeps its own date and time.
        chkUpdateCurTime->setChecked(false);
        edtReceiptDate->setDate(when.date());
        stmpckrReceiptTime->setTime(when.time());
    }
    edtStudentNO->setText(r.value(QStringLiteral("StudentNO")));
    cbbStudentName->setEditText(r.value(QStringLiteral("StudentName")));
    edtStudentPhone->setText(r.value(QStringLiteral("StudentPhone")));
    edtFatherPhone->setText(r.value(QStringLiteral("FatherPhone")));
    edtMotherPhone->setText(r.value(QStringLiteral("MotherPhone")));
    edtWeixin->setText(r.value(QStringLiteral("Weixin")));
    edtQQ->setText(r.value(QStringLiteral("QQ")));
    edtEmail->setText(r.value(QStringLiteral("Email")));
    edtIDCard->setText(r.value(QStringLiteral("IDCard")));
    edtAddress->setText(r.value(QStringLiteral("Address")));
    cbbSchool->setEditText(r.value(QStringLiteral("School")));
    cbbGrade->setEditText(r.value(QStringLiteral("Grade")));
    cbbMajor->setEditText(r.value(QStringLiteral("Major")));
    cbbTeacher->setEditText(r.value(QStringLiteral("Teacher")));
    cbbClasstime->setEditText(r.value(QStringLiteral("Classtime")));
    cbbClassroom->setEditText(r.value(QStringLiteral("Classroom")));
    showStored(cbbPayType, r.value(QStringLiteral("PayType")));
    showStored(cbbAccountant, r.value(QStringLiteral("Accountant")));
    showStored(cbbRecheck, r.value(QStringLiteral("Recheck")));
    showStored(cbbCashier, r.value(QStringLiteral("Cashier")));
    showStored(cbbRemarkMain, r.value(QStringLiteral("Remark")));

    QList<ReceiptLineDraft> lines;
    for (const ColumnValues &l : r.lines) {
        // Finds a column by name among the stored pairs; a column that is not there reads as an
        // empty string.
        auto v = [&l](const char *col) {
            for (const auto &p : l)
                if (p.first == QLatin1String(col))
                    return p.second;
            return QString();
        };
        lines.append({v("Code"), v("ProductName"), v("ProductUnit"), v("Num"), v("Price"), v("SubTotal"),
                      v("Remark")});
        // toLongLong gives 0 for an empty or non-numeric value, which counts as no charge line.
        lines.last().ChargeLine = v("ChargeLine").toLongLong();
        if (lines.last().ChargeLine != 0)
            m_loadedPaid[lines.last().ChargeLine] += parseAmount(lines.last().SubTotal).value_or(0);
    }
    sgAdd->setLines(lines);
    // Only a loaded receipt can be corrected; leaveLoadedReceipt disables the button again.
    btnEdit->setEnabled(true);
    refreshOwing();
}

QString ReceiptEntryPage::btnOnlyAddClick()
{
    // m_saving stops a second save from starting while one runs; each refusal returns an empty
    // string, which btnAddPrintClick reads as nothing stored.
    if (m_saving)
        return QString();
    // A loaded receipt is corrected with 修改; storing it again is only done when asked.
    if (m_loaded
        && !AskYesNo(QStringLiteral("页面上是从收据记录载入的收据“%1”，修改它请按【修改】。\r\r"
                                    "选【是】另存为一张新收据，选【否】取消。")
                         .arg(lblReceiptNO->text())))
        return QString();
    m_saving = true;
    // The draft is collected after offerSplits, so it reflects the page as offerSplits leaves it.
    offerSplits(false);
    const ReceiptDraft draft = CollectReceiptValues();
    const SaveResult r = ReceiptStore::saveNew(draft);
    // Cleared before any message box, so the guard never outlives the save itself.
    m_saving = false;
    if (!r.ok) {
        ShowError(r.error);
        focusFault(r.fault);
        return QString();
    }
    // Written only after a successful save, so a refused receipt never becomes the remembered
    // choice.
    for (QComboBox *c : {cbbPayType, cbbAccountant, cbbRecheck, cbbCashier})
        IniWriteString(Settings::main(), lastUsedKey(c), c->currentText());
    // receiptsChanged is emitted before finishSave clears the page; receiptStored sends the total
    // from the draft collected before clearing.
    emit receiptsChanged();
    finishSave();
    emit receiptStored(r.receiptNO, draft.Total);
    if (!r.warning.isEmpty())
        ShowHint(r.warning);
    return r.receiptNO;
}

QString ReceiptEntryPage::btnEditClick()
{
    // Needs a loaded receipt; the number comes from the hidden label, not from the editable number
    // field.
    if (m_saving || !m_loaded)
        return QString();
    const QString number = lblReceiptNO->text();
    m_saving = true;
    // m_saving is held around offerSplits and again around saveEdit, and is clear while a reason
    // is asked.
    offerSplits(true);
    m_saving = false;
    const ReceiptDraft draft = CollectReceiptValues();
    // A receipt of a closed day is corrected with a reason, asked as voiding and deleting
    // ask it; a draft the save would refuse is named before anyone types one.
    QString reason;
    if (ReceiptStore::needsReason(number)) {
        DraftFault where;
        if (const QString problem = ReceiptStore::validate(draft, &where); !problem.isEmpty()) {
            ShowError(problem);
            focusFault(where);
            return QString();
        }
        const auto given = prompter().askText(
            QStringLiteral("修改收据"), QStringLiteral("收据“%1”所在的日期已日结，修改的原因（必填）：").arg(number),
            ReceiptStore::reasonCheck(QStringLiteral("修改")));
        if (!given)
            return QString();
        // Stays empty when the receipt's day needs no reason.
        reason = *given;
    }
    m_saving = true;
    const SaveResult r = ReceiptStore::saveEdit(number, draft, reason);
    m_saving = false;
    if (!r.ok) {
        ShowError(r.error);
        focusFault(r.fault);
        return QString();
    }
    emit receiptsChanged();
    finishSave();
    emit receiptStored(r.receiptNO, draft.Total);
    return r.receiptNO;
}

void ReceiptEntryPage::focusFault(const DraftFault &fault)
{
    if (fault.line > 0) {
        // The position in this list is the grid column, so "Num" goes to column 4; an empty or
        // unknown name gives 0 or -1 and falls back to the code column.
        static const QStringList columns = {QString(), QStringLiteral("Code"), QStringLiteral("ProductName"),
                                            QStringLiteral("ProductUnit"), QStringLiteral("Num"),
                                            QStringLiteral("Price"), QStringLiteral("SubTotal"),
                                            QStringLiteral("Remark")};
        const qsizetype column = columns.indexOf(fault.column);
        sgAdd->goToCell(fault.line - 1, column > 0 ? int(column) : ItemGrid::ColCode);
        return;
    }
    if (fault.column.isEmpty())
        return;
    // The heading fields are named after their columns; the receipt's remark is the one
    // exception.
    const QString column = fault.column == QStringLiteral("Remark") ? QStringLiteral("RemarkMain") : fault.column;
    // Tries the edt name, then the cbb name: StudentPhone finds edtStudentPhone, PayType finds
    // cbbPayType, Remark finds cbbRemarkMain.
    for (const QString &prefix : {QStringLiteral("edt"), QStringLiteral("cbb")})
        if (auto *w = findChild<QWidget *>(prefix + column)) {
            w->setFocus(Qt::OtherFocusReason);
            // Only line edits get their text selected, so typing replaces the faulty value.
            if (auto *edit = qobject_cast<QLineEdit *>(w))
                edit->selectAll();
            return;
        }
}

void ReceiptEntryPage::focusStudent()
{
    // Any open cell editor is closed before focus leaves the grid.
    sgAdd->leaveEdit();
    cbbStudentName->setFocus(Qt::ShortcutFocusReason);
}

void ReceiptEntryPage::finishSave()
{
    edtReceiptNO->setText(GetNextReceiptNO());
    // Also leaves the loaded state and restores the clock box; the grid is emptied separately on
    // the next line.
    ClearStudentFields();
    sgAdd->ClearItemGrid();
    // The next receipt starts with its student.
    focusStudent();
}

void ReceiptEntryPage::leaveLoadedReceipt()
{
    // These three resets run on every call, also for a page that held no loaded receipt.
    btnEdit->setEnabled(false);
    m_loadedPaid.clear();
    lblReceiptNO->setText(QStringLiteral("0"));
    if (!m_loaded)
        return;
    m_loaded = false;
    // Restores the box as it was before the first load; when it was ticked, the clock is read
    // afresh instead of returning to the old time.
    chkUpdateCurTime->setChecked(m_clockBeforeLoad);
    if (m_clockBeforeLoad) {
        updateCurrentTime();
    } else if (m_whenBeforeLoad.isValid()) {
        edtReceiptDate->setDate(m_whenBeforeLoad.date());
        stmpckrReceiptTime->setTime(m_whenBeforeLoad.time());
    }
}

void ReceiptEntryPage::btnAddPrintClick()
{
    // An empty number means nothing was stored, so nothing is printed.
    const QString number = btnOnlyAddClick();
    if (!number.isEmpty())
        emit printRequested(number);
}

void ReceiptEntryPage::btnCleanClick()
{
    // Clears the student fields and leaves any loaded receipt, then empties the items; payment and
    // staff choices stay.
    ClearStudentFields();
    sgAdd->ClearItemGrid();
}

void ReceiptEntryPage::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const QWidget *focus = QApplication::focusWidget();
    const bool inGrid = focus && (focus == sgAdd || sgAdd->isAncestorOf(focus));
    // Enter on a button of the page presses that button, not the default one.
    if (auto *button = qobject_cast<QPushButton *>(QApplication::focusWidget());
        enter && button && isAncestorOf(button) && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // Masking out KeypadModifier lets the keypad Enter count as a plain Enter, while Enter
        // with Shift or Ctrl falls through; isAncestorOf keeps buttons outside this page out.
        event->accept();
        button->click();
        return;
    }
    // Outside the grid a plain Enter adds and prints; inside it, and with modifiers, the key goes
    // to the base handler.
    if (enter && !inGrid && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && btnAddPrint->isEnabled()) {
        event->accept();
        btnAddPrint->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ReceiptEntryPage::eventFilter(QObject *watched, QEvent *event)
{
    // Enter on a charge line takes it; it must not reach the page and store the receipt.
    if (watched == lstChargeLines && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // Consumed, so the key reaches neither the list's own handling nor the page's Enter
            // handling.
            takeChargeLine(lstChargeLines->currentRow());
            return true;
        }
    }
    if (watched == edtReceiptNO) {
        if (event->type() == QEvent::MouseButtonPress) {
            // The press is not consumed and still reaches the field; a double click comes after a
            // press, so it first fetches the next number and then asks for the number window.
            edtReceiptNOClick();
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            emit receiptNOWindowRequested();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ReceiptEntryPage::contextMenuEvent(QContextMenuEvent *event)
{
    // Shown at the pointer wherever no child handles the context menu itself; its one action
    // clears the student fields.
    m_pmCleanStudent->popup(event->globalPos());
}

} // namespace lirvane
