/*
 * Builds the template dialog around a two-column grid of layout names from Lists::ListTemplates,
 * numbered from 1. Actions read the selected row through selectedName. After a change they rebuild
 * the grid, reselect by name, and emit templatesChanged for additions and deletions. Two
 * std::function providers supply the layout the main window uses and the sample receipt handed to
 * the designer. A double-click or Enter opens a designer window, held in a QPointer so designer()
 * becomes null once the window closes and deletes itself. The calibration action previews rulers
 * on the selected layout's paper, or on A4 portrait when none can be read.
 */
#include "frmtemplate.h"

#include "calibration.h"
#include "datafolder.h"
#include "frmdesigner.h"
#include "lists.h"
#include "messages.h"
#include "receiptprint.h"
#include "report.h"
#include "records.h"
#include "reportpreview.h"
#include "settings.h"
#include "templates.h"
#include "translateform.h"
#include "uitext.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace lirvane {

TfrmTemplate::TfrmTemplate(QWidget *parent) : QDialog(parent)
{
    FormCreate();
}

void TfrmTemplate::FormCreate()
{
    setObjectName(u"TfrmTemplate"_s);
    setWindowTitle(u"设计打印模板"_s);
    resize(800, 562);
    // Set before any caller can replace it, so btnDeleteClick has a provider unless an empty
    // function is set later.
    m_currentLayout = [] { return Templates::currentLayout(); };

    lbl4 = new QLabel(u"双击下面需要修改的收据模板，即可打开模板设计器。\r\n"
                      "移动模块：选择模块，然后按住Ctrl + 上/下/左/右4个箭头\r\n"
                      "修改模块：双击模块，弹出编辑框"_s, this);
    lbl4->setObjectName(u"lbl4"_s);
    btnOpenFolder = new QPushButton(u"打开模板目录"_s, this);
    btnOpenFolder->setObjectName(u"btnOpenFolder"_s);
    btnRefresh = new QPushButton(u"刷新模板列表"_s, this);
    btnRefresh->setObjectName(u"btnRefresh"_s);
    edtNewName = new QLineEdit(this);
    edtNewName->setObjectName(u"edtNewName"_s);
    edtNewName->setPlaceholderText(u"新模板名称"_s);
    edtNewName->setToolTip(u"新建：把选中的模板复制为这个名称"_s);
    btnNew = new QPushButton(u"新建"_s, this);
    btnNew->setObjectName(u"btnNew"_s);
    btnDelete = new QPushButton(u"删除"_s, this);
    btnDelete->setObjectName(u"btnDelete"_s);
    btnCalibrate = new QPushButton(u"打印校准页"_s, this);
    btnCalibrate->setObjectName(u"btnCalibrate"_s);
    btnCalibrate->setToolTip(u"在选中模板的纸张上打印刻度尺和十字，用于量出打印偏移"_s);

    sg = new QTableWidget(this);
    sg->setObjectName(u"sg"_s);
    sg->setColumnCount(2);
    sg->setHorizontalHeaderLabels({u"序号"_s, u"模板名称"_s});
    sg->verticalHeader()->hide();
    sg->verticalHeader()->setDefaultSectionSize(30);
    sg->setSelectionBehavior(QAbstractItemView::SelectRows);
    sg->setSelectionMode(QAbstractItemView::SingleSelection);
    sg->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows are picked with the arrow keys; Tab goes on to the buttons, as in every window.
    sg->setTabKeyNavigation(false);
    sg->setToolTip(u"双击修改"_s);

    auto *grid = new QGridLayout(this);
    grid->addWidget(lbl4, 0, 0, 2, 1);
    grid->addWidget(btnOpenFolder, 0, 1, 1, 2);
    grid->addWidget(btnRefresh, 1, 1, 1, 2);
    // The list spans rows 2 to 6; stretching row 6 keeps the buttons packed at the top, and column
    // 0 takes all extra width.
    grid->addWidget(sg, 2, 0, 5, 1);
    grid->addWidget(edtNewName, 2, 1, 1, 2);
    grid->addWidget(btnNew, 3, 1);
    grid->addWidget(btnDelete, 3, 2);
    grid->addWidget(btnCalibrate, 4, 1, 1, 2);
    grid->setRowStretch(6, 1);
    grid->setColumnStretch(0, 1);

    connect(btnOpenFolder, &QPushButton::clicked, this, &TfrmTemplate::btnOpenFolderClick);
    connect(btnRefresh, &QPushButton::clicked, this, &TfrmTemplate::btnRefreshClick);
    connect(btnNew, &QPushButton::clicked, this, &TfrmTemplate::btnNewClick);
    connect(edtNewName, &QLineEdit::returnPressed, this, &TfrmTemplate::btnNewClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmTemplate::btnDeleteClick);
    connect(btnCalibrate, &QPushButton::clicked, this, &TfrmTemplate::btnCalibrateClick);
    // Deleting a layout is for administrators; the user is fixed for the run at login.
    btnDelete->setEnabled(Templates::mayChange(currentUser()));
    // A double-click or Enter on a row.
    connect(sg, &QTableWidget::activated, this, [this] { sgDblClick(); });

    // Enter belongs to the list (open) and the name box (new), never to a default button.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);
    // The list is filled before translation, and the column widths are set last, once the other
    // widgets exist.
    ListTemplatesToGrid();
    TranslateForm(this);
    translateExtras(this);
    FormResize();
}

void TfrmTemplate::setCurrentLayoutProvider(std::function<QString()> provider)
{
    m_currentLayout = std::move(provider);
}

void TfrmTemplate::setSampleReceiptProvider(std::function<QString()> provider)
{
    m_sampleReceipt = std::move(provider);
}

void TfrmTemplate::ListTemplatesToGrid()
{
    const QStringList names = Lists::ListTemplates();
    // Starting from zero rows discards every old item before the new names are placed.
    sg->setRowCount(0);
    sg->setRowCount(int(names.size()));
    for (int i = 0; i < names.size(); ++i) {
        auto *number = new QTableWidgetItem(QString::number(i + 1));
        number->setTextAlignment(Qt::AlignCenter);
        auto *name = new QTableWidgetItem(names.at(i));
        name->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        sg->setItem(i, 0, number);
        sg->setItem(i, 1, name);
    }
    // Selects the name column of the first row; an empty list leaves no current row, so
    // selectedName returns empty.
    if (!names.isEmpty())
        sg->setCurrentCell(0, 1);
}

QString TfrmTemplate::selectedName() const
{
    const int row = sg->currentRow();
    // currentRow is -1 when nothing is selected; the name lives in column 1.
    const QTableWidgetItem *item = row >= 0 ? sg->item(row, 1) : nullptr;
    return item ? item->text() : QString();
}

void TfrmTemplate::selectName(const QString &name)
{
    // Exact, case-sensitive match. With no match, the current cell stays wherever
    // ListTemplatesToGrid left it, which is the first row.
    for (int row = 0; row < sg->rowCount(); ++row)
        if (sg->item(row, 1) && sg->item(row, 1)->text() == name) {
            sg->setCurrentCell(row, 1);
            return;
        }
}

void TfrmTemplate::btnRefreshClick()
{
    // The selection is kept by name, not by row, because rebuilding may reorder or drop rows.
    const QString keep = selectedName();
    ListTemplatesToGrid();
    selectName(keep);
}

void TfrmTemplate::btnOpenFolderClick()
{
    const QString dir = DataFolder::templateDir();
    // A missing folder does nothing and shows no message.
    if (QFileInfo(dir).isDir())
        QDesktopServices::openUrl(QUrl::fromLocalFile(dir));
}

void TfrmTemplate::btnNewClick()
{
    const QString from = selectedName();
    // The name is passed untrimmed; copyLayout's error text is shown as it is, and focus returns
    // to the name box for another try.
    const QString to = edtNewName->text();
    if (from.isEmpty()) {
        prompter().hint(u"请先选择要复制的模板！"_s);
        return;
    }
    QString error;
    if (!Templates::copyLayout(from, to, &error)) {
        prompter().error(error);
        edtNewName->setFocus();
        return;
    }
    edtNewName->clear();
    ListTemplatesToGrid();
    // Moves the selection onto the new copy.
    selectName(to);
    emit templatesChanged();
}

void TfrmTemplate::btnDeleteClick()
{
    const QString name = selectedName();
    if (name.isEmpty()) {
        prompter().hint(u"请先选择要删除的模板！"_s);
        return;
    }
    const QString inUse = m_currentLayout ? m_currentLayout() : QString();
    QString error;
    // If either the user or the in-use check (case-insensitive) refuses, no confirmation is asked.
    // deleteLayout is called directly and its error text is shown.
    if (!Templates::mayChange(currentUser(), &error) || name.compare(inUse, Qt::CaseInsensitive) == 0) {
        Templates::deleteLayout(name, inUse, currentUser(), &error);
        prompter().error(error);
        return;
    }
    // The confirmation names the backup folder with native separators.
    const QString folder = QDir::toNativeSeparators(Settings::backupPath());
    if (!prompter().askYesNo(u"确定要删除打印模板“%1”吗？它将被移到备份目录 %2 中。"_s.arg(name, folder)))
        return;
    if (!Templates::deleteLayout(name, inUse, currentUser(), &error)) {
        prompter().error(error);
        return;
    }
    // The row is taken before the rebuild and then clamped. Deleting row 4 of 5 leaves 4 rows, so
    // row 3 is selected; an empty list gives -1 and clears the selection.
    const int row = sg->currentRow();
    ListTemplatesToGrid();
    sg->setCurrentCell(qMin(row, sg->rowCount() - 1), 1);
    emit templatesChanged();
}

void TfrmTemplate::sgDblClick()
{
    const QString name = selectedName();
    if (name.isEmpty())
        return;
    const QString path = Templates::path(name);
    // The file may have vanished since the list was built, so the list is refreshed instead of
    // opening anything.
    if (!QFileInfo::exists(path)) {
        prompter().error(u"打印模板文件不存在：%1\n模板列表已刷新。"_s.arg(QDir::toNativeSeparators(path)));
        btnRefreshClick();
        return;
    }
    // A child of this dialog, shown as its own top-level window, application-modal, and deleted on
    // close.
    auto *designer = new TfrmDesigner(this);
    designer->setWindowFlag(Qt::Window);
    designer->setAttribute(Qt::WA_DeleteOnClose);
    designer->setWindowModality(Qt::ApplicationModal);
    // On a failed open the window is deleted at once and never shown; m_designer keeps whatever it
    // held before.
    if (!designer->openFile(path)) {
        delete designer;
        return;
    }
    // The QPointer nulls itself when the designer deletes itself on close.
    m_designer = designer;
    // The sample is fetched at open time, so it follows the main window's current selection.
    if (m_sampleReceipt)
        designer->setSampleReceipt(m_sampleReceipt());
    designer->show();
}

TfrmDesigner *TfrmTemplate::designer() const
{
    // qobject_cast of a null pointer returns null, so this is null when no designer is open.
    return qobject_cast<TfrmDesigner *>(m_designer.data());
}

void TfrmTemplate::btnCalibrateClick()
{
    const QString name = selectedName();
    Report layout;
    // Fallback of 210 by 297, A4 portrait, used when nothing is selected, the layout fails to load
    // or it has no pages.
    double width = 210, height = 297;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    if (!name.isEmpty() && layout.load(Templates::path(name)) && !layout.document().isEmpty()) {
        // Only the first page's paper size and orientation are used.
        const ReportPage &p = layout.document().pages.first();
        width = p.width;
        height = p.height;
        orientation = p.orientation;
    }
    Report report;
    report.setDocument(calibrationDocument(width, height, orientation));
    // The saved printer offset is applied, so the printed cross shows where the current offset
    // really lands.
    report.setPrintOffset(ReceiptPrintOptions::fromSettings().printOffset);
    report.prepare();
    previewReport(report, this, uiText(u"打印校准页"_s));
}

void TfrmTemplate::FormResize()
{
    sg->setColumnWidth(0, 60);
    // The name column fills the table minus 60 for the number column and 30 spare, with a floor of
    // 60; a 500-wide table gives 410.
    sg->setColumnWidth(1, qMax(60, sg->width() - 60 - 30));
}

void TfrmTemplate::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Focus goes to the list so arrow keys and Enter work at once.
    sg->setFocus();
}

void TfrmTemplate::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    FormResize();
}

void TfrmTemplate::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the window directly; other keys get the default handling.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace lirvane
