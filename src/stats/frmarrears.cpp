/*
 * Shows a non-modal list of the students who owe as of a chosen date, filtered by course, class
 * and teacher. FormShow first refills the three filter combos from an unfiltered query for that
 * date. Then btnQueryClick runs the filtered query, copies the rows into m_rows, rebuilds m_model
 * row by row and updates the totals label. m_rows and m_asOf hold the list on show. The reminder
 * preview, print and PDF actions build their report from m_rows and m_asOf, and the Excel, Word
 * and Html exports write m_model as it is displayed.
 */
#include "frmarrears.h"

#include "datafolder.h"
#include "language.h"
#include "listexport.h"
#include "lists.h"
#include "messages.h"
#include "reminderprint.h"
#include "reportpreview.h"
#include "statgrid.h"
#include "translateform.h"
#include "widgethelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lirvane {

namespace {

// Used both as the date editor's display format and for the oldest-due column, so the two read
// alike.
constexpr auto kDate = "yyyy-MM-dd";

// Captions in Column order: nine fixed columns, then the band captions, then the owed total; the
// code elsewhere indexes exactly five bands.
QStringList headers()
{
    QStringList h = {u"序号"_s,     u"学生编号"_s, u"学生姓名"_s, u"学生电话"_s, u"上课内容"_s,
                     u"班级信息"_s, u"上课老师"_s, u"最早到期"_s, u"逾期天数"_s};
    h += ChargeStore::bandCaptions();
    h.append(u"欠费金额"_s);
    return h;
}

// The catalogue's names and the values the students who owe carry, sorted, after an
// empty entry that stands for all.
QStringList filterItems(const QString &catalogue, const QStringList &values)
{
    QStringList names = Lists::GetNameList(catalogue) + values;
    names.removeAll(QString());
    // std::unique only drops adjacent repeats, so the sort must come first: {"B","A","B"} sorts to
    // {"A","B","B"} and then becomes {"A","B"}.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    // Prepended after sorting so the empty entry stays at index 0 rather than sorting into place.
    names.prepend(QString());
    return names;
}

} // namespace

// Every row counts as one student; an empty list gives all zeros.
ArrearsTotals arrearsTotals(const QList<ArrearsRow> &rows)
{
    ArrearsTotals t;
    t.students = int(rows.size());
    for (const ArrearsRow &r : rows) {
        for (int b = 0; b < 5; ++b)
            t.bands[b] += r.bands[b];
        t.owed += r.owed;
    }
    return t;
}

TfrmArrears::TfrmArrears(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"TfrmArrears"_s);
    setWindowTitle(u"欠费名单"_s);
    setModal(false);
    // Adds minimise and maximise buttons and removes the context-help button.
    setWindowFlags((windowFlags() | Qt::WindowMinMaxButtonsHint) & ~Qt::WindowContextHelpButtonHint);
    resize(1200, 700);

    auto *gbCondition = new QGroupBox(u"查询条件"_s, this);
    gbCondition->setObjectName(u"gbCondition"_s);
    // Each helper parents its widget to gbCondition and sets the object name it is known by.
    const auto label = [gbCondition](const char *name, const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, gbCondition);
        l->setObjectName(QString::fromLatin1(name));
        l->setBuddy(buddy);
        return l;
    };
    const auto combo = [gbCondition](const char *name) {
        auto *c = new QComboBox(gbCondition);
        c->setObjectName(QString::fromLatin1(name));
        c->setMinimumContentsLength(10);
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        return c;
    };
    const auto button = [gbCondition](const char *name, const QString &text) {
        auto *b = new QPushButton(text, gbCondition);
        b->setObjectName(QString::fromLatin1(name));
        // With auto-default off, Enter triggers only btnQuery, the one button made default below.
        b->setAutoDefault(false);
        return b;
    };
    deAsOf = new QDateEdit(gbCondition);
    deAsOf->setObjectName(u"deAsOf"_s);
    deAsOf->setCalendarPopup(true);
    deAsOf->setDisplayFormat(QString::fromLatin1(kDate));
    cbCourse = combo("cbCourse");
    cbClass = combo("cbClass");
    cbTeacher = combo("cbTeacher");
    btnQuery = button("btnQuery", u"查询"_s);
    btnQuery->setDefault(true);
    chkAllStudents = new QCheckBox(u"全部学生"_s, gbCondition);
    chkAllStudents->setObjectName(u"chkAllStudents"_s);
    chkAllStudents->setToolTip(u"通知单为名单上的每个学生各打一页"_s);
    btnPreview = button("btnPreview", u"预览通知单"_s);
    btnPrint = button("btnPrint", u"打印通知单"_s);
    btnPdf = button("btnPdf", u"导出PDF"_s);
    btnExportExcel = button("btnExportExcel", u"导出Excel"_s);
    btnExportDoc = button("btnExportDoc", u"导出Word"_s);
    btnExportHtml = button("btnExportHtml", u"导出Html"_s);

    auto *grid = new QGridLayout(gbCondition);
    grid->addWidget(label("lblAsOf", u"截至日期"_s, deAsOf), 0, 0);
    grid->addWidget(deAsOf, 0, 1);
    grid->addWidget(label("lblCourse", u"上课内容"_s, cbCourse), 0, 2);
    grid->addWidget(cbCourse, 0, 3);
    grid->addWidget(label("lblClass", u"班级信息"_s, cbClass), 0, 4);
    grid->addWidget(cbClass, 0, 5);
    grid->addWidget(label("lblTeacher", u"上课老师"_s, cbTeacher), 0, 6);
    grid->addWidget(cbTeacher, 0, 7);
    grid->addWidget(btnQuery, 0, 8);
    auto *buttons = new QHBoxLayout;
    // The list type is spelled out because a braced list mixing a QCheckBox* and QPushButton*s
    // cannot deduce its element type.
    for (QWidget *w : std::initializer_list<QWidget *>{chkAllStudents, btnPreview, btnPrint, btnPdf})
        buttons->addWidget(w);
    buttons->addStretch();
    for (QWidget *w : {btnExportExcel, btnExportDoc, btnExportHtml})
        buttons->addWidget(w);
    // The button row spans all nine grid columns under the condition row.
    grid->addLayout(buttons, 1, 0, 1, 9);
    // Only the three combo columns take spare width.
    for (int c : {3, 5, 7})
        grid->setColumnStretch(c, 1);

    auto *gbResult = new QGroupBox(u"欠费学生"_s, this);
    gbResult->setObjectName(u"gbResult"_s);
    m_model = new QStandardItemModel(0, ColumnCount, this);
    m_model->setHorizontalHeaderLabels(headers());
    sgList = makeStatGrid(gbResult, "sgList");
    sgList->setModel(m_model);
    // Fifteen widths, one per column: nine fixed, five bands and the owed total.
    setColumnWidths(sgList, {45, 75, 75, 100, 75, 70, 70, 90, 65, 75, 75, 75, 75, 80, 85});
    lblTotal = new QLabel(gbResult);
    lblTotal->setObjectName(u"lblTotal"_s);
    lblTotal->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *inner = new QVBoxLayout(gbResult);
    inner->addWidget(sgList);
    inner->addWidget(lblTotal);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(gbCondition);
    layout->addWidget(gbResult, 1);

    const QList<QWidget *> order = {deAsOf,  cbCourse,   cbClass,        cbTeacher,     btnQuery,
                                    sgList,  chkAllStudents, btnPreview, btnPrint,      btnPdf,
                                    btnExportExcel, btnExportDoc, btnExportHtml};
    // Chains each widget to the next, giving the order listed above.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));

    connect(btnQuery, &QPushButton::clicked, this, &TfrmArrears::btnQueryClick);
    // activated fires only on a user's choice, so combos refilled in code do not start a query.
    for (QComboBox *c : {cbCourse, cbClass, cbTeacher})
        connect(c, &QComboBox::activated, this, &TfrmArrears::btnQueryClick);
    connect(btnPreview, &QPushButton::clicked, this, &TfrmArrears::btnPreviewClick);
    connect(btnPrint, &QPushButton::clicked, this, &TfrmArrears::btnPrintClick);
    connect(btnPdf, &QPushButton::clicked, this, &TfrmArrears::btnPdfClick);
    connect(btnExportExcel, &QPushButton::clicked, this, &TfrmArrears::btnExportExcelClick);
    connect(btnExportDoc, &QPushButton::clicked, this, &TfrmArrears::btnExportDocClick);
    connect(btnExportHtml, &QPushButton::clicked, this, &TfrmArrears::btnExportHtmlClick);
    // A double-click makes the row current, and reminder() reads the current row.
    connect(sgList, &QTableView::doubleClicked, this, &TfrmArrears::btnPreviewClick);

    // Runs once the widgets exist; the date and totals are set after it, with m_rows still empty,
    // so the label shows zeros.
    TranslateForm(this);
    deAsOf->setDate(QDate::currentDate());
    showTotals();
}

QString TfrmArrears::translated(const QString &text) const
{
    // Builds a translator for the language current at the moment of each call.
    return Language::Translator(Language::CurrentLanguageName()).translate(text);
}

void TfrmArrears::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Runs on every show, so reopening the dialog refreshes the filters and the list.
    FormShow();
}

void TfrmArrears::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmArrears::FormShow()
{
    // Filters are rebound first, keeping the current choices, so the query reads the updated
    // combos.
    refreshFilters();
    btnQueryClick();
}

void TfrmArrears::refreshFilters()
{
    QString error;
    // Queries the chosen date with no course, class or teacher filter, so the combos also offer
    // values that only owing students carry.
    const auto all = ChargeStore::arrears(ArrearsFilter{deAsOf->date(), {}, {}, {}, false}, &error);
    // On failure the combos keep their old entries.
    if (!all) {
        ShowError(error);
        return;
    }
    QStringList courses, classes, teachers;
    for (const ArrearsRow &r : *all) {
        courses.append(r.course);
        classes.append(r.className);
        teachers.append(r.teacher);
    }
    RebindComboKeepingChoice(cbCourse, filterItems(u"tb_Major"_s, courses));
    RebindComboKeepingChoice(cbClass, filterItems(u"tb_Grade"_s, classes));
    RebindComboKeepingChoice(cbTeacher, filterItems(u"tb_Teacher"_s, teachers));
}

void TfrmArrears::btnQueryClick()
{
    ArrearsFilter filter;
    filter.asOf = deAsOf->date();
    filter.course = cbCourse->currentText();
    filter.className = cbClass->currentText();
    filter.teacher = cbTeacher->currentText();
    QString error;
    std::optional<QList<ArrearsRow>> rows;
    {
        BusyCursor busy;
        rows = ChargeStore::arrears(filter, &error);
    }
    if (!rows) {
        ShowError(error);
        return;
    }
    // m_rows and the model change only when the query succeeds; a failed query leaves the previous
    // list on show.
    m_rows = *rows;
    // Reminders and exports use this date, not the editor's current date, so a date edited without
    // querying does not mislabel the list.
    m_asOf = filter.asOf;
    // Removing rows keeps the header labels set in the constructor.
    m_model->removeRows(0, m_model->rowCount());
    const auto item = [](const QString &text, Qt::Alignment align = Qt::AlignLeft) {
        auto *i = new QStandardItem(text);
        i->setTextAlignment(align | Qt::AlignVCenter);
        return i;
    };
    // Numbers rows from 1 in the order the query returned them.
    for (qsizetype n = 0; n < m_rows.size(); ++n) {
        const ArrearsRow &r = m_rows.at(n);
        QList<QStandardItem *> items = {item(QString::number(n + 1), Qt::AlignHCenter),
                                        item(r.studentNO),
                                        item(r.studentName),
                                        item(r.phone),
                                        item(r.course),
                                        item(r.className),
                                        item(r.teacher),
                                        item(r.oldestDue.toString(QString::fromLatin1(kDate)), Qt::AlignHCenter),
                                        item(QString::number(r.daysOverdue), Qt::AlignRight)};
        for (int b = 0; b < 5; ++b)
            items.append(item(formatAmount(r.bands[b]), Qt::AlignRight));
        items.append(item(formatAmount(r.owed), Qt::AlignRight));
        m_model->appendRow(items);
    }
    showTotals();
    widenColumnsToContents(sgList);
    // Selecting the first row gives reminder() a current student without a click.
    if (!m_rows.isEmpty())
        sgList->selectRow(0);
}

void TfrmArrears::showTotals()
{
    const ArrearsTotals t = arrearsTotals(m_rows);
    // The template is translated before %1 is filled, so translations match the untranslated
    // pattern.
    QStringList parts = {translated(u"欠费人数: %1"_s).arg(t.students)};
    const QStringList &captions = ChargeStore::bandCaptions();
    for (int b = 0; b < 5; ++b)
        parts.append(u"%1: %2"_s.arg(translated(captions.at(b)), formatAmount(t.bands[b])));
    parts.append(translated(u"欠费合计: %1"_s).arg(formatAmount(t.owed)));
    lblTotal->setText(parts.join(u"    "_s));
}

std::optional<Report> TfrmArrears::reminder(QString *error) const
{
    QList<ArrearsRow> students;
    // With the box ticked every listed student gets a page; otherwise only the current row does.
    if (chkAllStudents->isChecked()) {
        students = m_rows;
    } else {
        const QModelIndex current = sgList->currentIndex();
        // A current index beyond m_rows is ignored rather than read.
        if (current.isValid() && current.row() < m_rows.size())
            students.append(m_rows.at(current.row()));
    }
    // Empty when nothing is current, or when the box is ticked and the list is empty.
    if (students.isEmpty()) {
        if (error)
            *error = translated(u"请先选择欠费的学生。"_s);
        return std::nullopt;
    }
    QList<ReminderPage> pages;
    for (const ArrearsRow &r : students) {
        // Stops at the first page that cannot be built, leaving the error reminderPage wrote.
        const auto page = reminderPage(r, error);
        if (!page)
            return std::nullopt;
        pages.append(*page);
    }
    const QString school = reminderSchoolName(error);
    const auto translate = [this](const QString &t) { return translated(t); };
    return reminderReport(pages, m_asOf, school, translate);
}

void TfrmArrears::btnPreviewClick()
{
    QString error;
    const auto report = reminder(&error);
    if (!report) {
        ShowHint(error);
        return;
    }
    previewReport(*report, this, translated(u"缴费通知单"_s));
}

void TfrmArrears::btnPrintClick()
{
    QString error;
    const auto report = reminder(&error);
    if (!report) {
        ShowHint(error);
        return;
    }
    // The report's first page layout is set before the dialog opens, so the dialog starts on that
    // paper.
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    if (!report->pages().isEmpty())
        printer.setPageLayout(report->pages().first().pageLayout());
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!report->print(&printer, &error))
        ShowError(error);
}

void TfrmArrears::btnPdfClick()
{
    QString error;
    const auto report = reminder(&error);
    if (!report) {
        ShowHint(error);
        return;
    }
    // The suggested name is the translated reminder title plus the list's date.
    QString path = prompter().saveFile(btnPdf->text(),
                                       exportFileName(translated(u"缴费通知单"_s), m_asOf) + u".pdf"_s,
                                       u"PDF文件|*.pdf"_s);
    if (path.isEmpty())
        return;
    // A name typed without the extension gets one: "list" becomes "list.pdf", while "A.PDF" is
    // kept as it is.
    if (!path.endsWith(u".pdf"_s, Qt::CaseInsensitive))
        path += u".pdf"_s;
    if (report->exportPdf(path, &error))
        ShowDone(translated(u"导出成功！"_s));
    else
        ShowError(error);
}

void TfrmArrears::exportTable(Export::Format format, const QString &caption)
{
    const QString path = askExportPath(
        caption, exportFileName(windowTitle(), m_asOf) + QLatin1Char('.') + exportExtension(format), format);
    if (path.isEmpty())
        return;
    Export::Options options;
    options.sheetName = windowTitle();
    // ColBand0 is 9 and ColOwed is 14, so the six amount columns are 9 to 14.
    for (int c = ColBand0; c <= ColOwed; ++c)
        options.amountColumns.append(c);
    // Writes the model as displayed, including the row numbers.
    exportList(this, *m_model, path, options, caption);
}

// Each export button passes its own caption as the title of the save prompt.
void TfrmArrears::btnExportExcelClick()
{
    exportTable(Export::Format::Xlsx, btnExportExcel->text());
}

void TfrmArrears::btnExportDocClick()
{
    exportTable(Export::Format::Docx, btnExportDoc->text());
}

void TfrmArrears::btnExportHtmlClick()
{
    exportTable(Export::Format::Html, btnExportHtml->text());
}

} // namespace lirvane
