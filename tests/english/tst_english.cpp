// Every window of the program shown in English: no text a clerk can see may still be
// Chinese, unless it is the school's own data. The windows are listed in kWindows, one
// row each; a window added to the program gets its row there.
#include "../app/appfixture.h"

#include "demodata.h"
#include "frmarchive.h"
#include "frmauditlog.h"
#include "frmdayclose.h"
#include "frmrefund.h"
#include "frmadmincheck.h"
#include "frmsqlserver.h"
#include "entrypage.h"
#include "firststarthint.h"
#include "frmcatalogue.h"
#include "frmcharge.h"
#include "frmdatabasebackup.h"
#include "frmdatabaserestore.h"
#include "frmdesigner.h"
#include "frmexpression.h"
#include "frmhelp.h"
#include "frmlogin.h"
#include "frmmain.h"
#include "frmprintsetting.h"
#include "frmproduct.h"
#include "frmreceiptno.h"
#include "frmstatreceipt.h"
#include "frmstatsale.h"
#include "frmstudent.h"
#include "frmstudentaccount.h"
#include "frmtemplate.h"
#include "frmtranslate.h"
#include "frmuser.h"
#include "historypage.h"
#include "importdialog.h"
#include "designdocument.h"
#include "propertypanel.h"
#include "itemgrid.h"
#include "dayclose.h"
#include "language.h"
#include "lists.h"
#include "receipts.h"
#include "settings.h"
#include "statgrid.h"
#include "translateform.h"
#include "users.h"
#include "widgethelpers.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLegendMarker>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlRecord>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QValueAxis>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QtTest>

#include <functional>
#include <memory>

using namespace lirvane;
using namespace Qt::StringLiterals;

namespace {

// Counts as Chinese a character in the CJK ideograph ranges, the compatibility ideographs, CJK
// symbols and punctuation, or the half- and full-width forms. Full-width commas and brackets in a
// text are therefore caught as well.
bool isChinese(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x3400 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0x3000 && u <= 0x303F)
        || (u >= 0xFF00 && u <= 0xFFEF);
}

bool hasChinese(const QString &text)
{
    // True at the first such character; an empty text has none.
    return std::any_of(text.begin(), text.end(), isChinese);
}

// Latin words a Chinese interface shows as they are: names of formats, keys, programs and
// the built-in account.
bool isKeptWord(const QString &word)
{
    static const QSet<QString> kept = {
        u"excel"_s, u"word"_s, u"html"_s, u"pdf"_s, u"png"_s, u"jpg"_s, u"jpeg"_s, u"bmp"_s, u"svg"_s, u"csv"_s,
        u"xlsx"_s, u"ods"_s, u"docx"_s, u"fr"_s, u"ini"_s, u"mdb"_s, u"pgdump"_s, u"qq"_s, u"email"_s, u"qr"_s,
        u"admin"_s, u"ctrl"_s, u"alt"_s, u"shift"_s, u"esc"_s, u"enter"_s, u"tab"_s, u"del"_s, u"pgup"_s,
        u"pgdown"_s, u"lirvane"_s, u"sql"_s, u"server"_s, u"postgresql"_s, u"sqlite"_s, u"unix"_s, u"id"_s,
        u"mm"_s, u"yyyy"_s, u"yy"_s, u"dd"_s, u"hh"_s, u"ss"_s, u"sha"_s, u"json"_s, u"cli"_s, u"lirvanecli"_s,
        u"config"_s, u"data"_s, u"template"_s, u"language"_s, u"no"_s, u"wal"_s, u"zoom"_s, u"opendocument"_s,
        u"logo"_s, u"ip"_s, u"pt"_s,
    };
    // Compared lower-cased, so "PDF", "Pdf" and "pdf" are all kept.
    return kept.contains(word.toLower());
}

bool hasEnglish(const QString &text)
{
    // Paths, layout expressions ([d.mTotal], [PAGE]) and the layouts' field names
    // (mReceiptNO, mmLian2) are not words of the interface.
    static const QRegularExpression technical(u"(/[^\\s/]+)+/?|\\[[^\\]]*\\]|\\b[a-z]{1,2}[A-Z]\\w*"_s);
    // A word is a run of two or more Latin letters, so single letters such as the S of "Ctrl+S"
    // never count.
    static const QRegularExpression words(u"[A-Za-z]{2,}"_s);
    // For example, "Save to /tmp/backups as PDF" becomes "Save to  as PDF". Then "Save" is not a
    // kept word and the text counts as English; "Ctrl+S" alone leaves only "Ctrl", which is kept.
    const QString plain = QString(text).replace(technical, u" "_s);
    for (auto it = words.globalMatch(plain); it.hasNext();)
        if (!isKeptWord(it.next().captured(0)))
            return true;
    return false;
}

// Records the captions and filters of file choosers too: they are shown as well.
class WalkPrompter : public RecordingPrompter
{
public:
    QString openFile(const QString &caption, const QString &dir, const QString &filter) override
    {
        // Records the chooser's texts, then lets the base class answer from its queued files.
        chooser(caption, filter);
        return RecordingPrompter::openFile(caption, dir, filter);
    }
    QString saveFile(const QString &caption, const QString &proposed, const QString &filter) override
    {
        chooser(caption, filter);
        // The proposed file name appears in the chooser, so it is recorded and checked too.
        m_messages.append({QStringLiteral("proposed file name"), proposed});
        return RecordingPrompter::saveFile(caption, proposed, filter);
    }
    QString chooseFolder(const QString &caption, const QString &dir) override
    {
        chooser(caption, {});
        return RecordingPrompter::chooseFolder(caption, dir);
    }
    // The question's caption and label are shown (and translated) each on its own.
    std::optional<QString> askText(const QString &caption, const QString &label, const TextCheck &check = {}) override
    {
        Q_UNUSED(check)
        m_messages.append({QStringLiteral("question caption"), caption});
        m_messages.append({QStringLiteral("question"), label});
        // The check is ignored; the next queued text is returned, or nullopt, as if the question
        // was cancelled, when none is left.
        return m_texts.isEmpty() ? std::nullopt : m_texts.takeFirst();
    }

private:
    void chooser(const QString &caption, const QString &filter)
    {
        m_messages.append({QStringLiteral("chooser"), caption});
        // The filter alternates descriptions and patterns separated by '|'. Only the descriptions,
        // at even positions, are recorded. "Excel|*.xlsx|CSV|*.csv" records "Excel" and "CSV". A
        // trailing description without a pattern is skipped by i + 1 < size, and an empty filter
        // records nothing.
        const QStringList parts = filter.split(QLatin1Char('|'));
        for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
            m_messages.append({QStringLiteral("filter"), parts.at(i)});
    }
};

// One foreign text found: the path naming the object that shows it, and the text as shown.
struct Finding
{
    QString object;
    QString text;
};

// Shows windows, collects every text they show and keeps those still in Chinese.
class Probe
{
public:
    // Looks for texts in Chinese (an English interface) or, with `chinese`, in English.
    Probe(WalkPrompter &prompter, const QStringList &dataTexts, bool chinese = false)
        : m_prompter(prompter), m_data(dataTexts), m_chinese(chinese)
    {
    }

    // The prompter lets a window row queue files and answers for the dialogs it opens.
    WalkPrompter &prompter() { return m_prompter; }
    // The main window of this row, made on first use; its windows are made through it.
    TfrmMain &main()
    {
        if (!m_main) {
            m_main = std::make_unique<TfrmMain>();
            // Looked at once on creation, so the texts it shows from the start are collected even
            // if the row never looks again.
            look(m_main.get());
        }
        return *m_main;
    }
    // Shows `w` (when hidden) and collects its texts and the messages shown so far.
    void look(QWidget *w)
    {
        if (!w->isVisible()) {
            w->show();
            // Waiting for exposure only when the widget was hidden avoids a wait that would not
            // end for an already visible window.
            QVERIFY(QTest::qWaitForWindowExposed(w));
        }
        // Lets deferred updates settle so labels and status texts show their current values before
        // they are read.
        QCoreApplication::processEvents();
        collect(w);
        messages();
        keys(w);
    }
    // objectName → the keys that trigger it, "&" when its text has a mnemonic.
    const QMap<QString, QString> &keyMap() const { return m_keys; }
    // The messages shown since the last look, as the message boxes would show them.
    void messages()
    {
        for (const auto &m : m_prompter.m_messages)
            check(QStringLiteral("message:") + m.kind, TranslateText(m.text));
        m_prompter.clear();
    }
    const QList<Finding> &findings() const { return m_findings; }
    // A grid whose cells are data of the user's (the custom texts), only its headers count.
    void treatAsData(QWidget *w) { m_dataWidgets.append(w); }

    // Texts that come from outside the program (a server's message) as they are.
    void outsideText(const QRegularExpression &pattern) { m_outside.append(pattern); }

    void check(const QString &object, const QString &text)
    {
        // The Chinese interface looks for English and any other looks for Chinese.
        const auto foreign = m_chinese ? hasEnglish : hasChinese;
        if (!foreign(text))
            return;
        // Texts from outside the program and the school's own data are blanked out. A text is
        // reported only if something foreign is still left, so a label holding only a student's
        // name is never a finding.
        QString rest = text;
        for (const QRegularExpression &outside : m_outside)
            rest.replace(outside, QStringLiteral(" "));
        // m_data comes longest first from schoolData, so a long name is blanked whole before a
        // shorter name inside it could split it.
        for (const QString &d : m_data)
            if (rest.contains(d))
                rest.replace(d, QStringLiteral(" "));
        if (!foreign(rest))
            return;
        // Each object and text pair is reported once, however often the window is looked at.
        for (const Finding &f : m_findings)
            if (f.object == object && f.text == text)
                return;
        m_findings.append({object, text});
    }

private:
    // Builds a path of class names from the object up to the nearest ancestor with an object name.
    // A nameless QLabel in a nameless QFrame inside "frmMain" gives "frmMain/QFrame/QLabel", and a
    // named object gives just its name.
    static QString nameOf(QObject *o)
    {
        QStringList path;
        for (QObject *p = o; p; p = p->parent()) {
            if (!p->objectName().isEmpty()) {
                path.prepend(p->objectName());
                break;
            }
            path.prepend(QString::fromLatin1(p->metaObject()->className()));
        }
        return path.join(QLatin1Char('/'));
    }

    void actions(QObject *owner, const QList<QAction *> &list)
    {
        // Separators show no text and are skipped. Unnamed actions are named after their owner.
        // The texts, tooltips and status tips of submenus are walked recursively.
        for (QAction *a : list) {
            if (a->isSeparator())
                continue;
            const QString name = a->objectName().isEmpty() ? nameOf(owner) + QStringLiteral("/action") : a->objectName();
            check(name, a->text());
            check(name + QStringLiteral("(tooltip)"), a->toolTip());
            check(name + QStringLiteral("(status tip)"), a->statusTip());
            if (a->menu())
                actions(a->menu(), a->menu()->actions());
        }
    }

    void headers(const QString &name, QAbstractItemModel *model)
    {
        // A view without a model has no headers and is skipped; otherwise each horizontal
        // section's text and tooltip are checked.
        if (!model)
            return;
        for (int c = 0; c < model->columnCount(); ++c) {
            check(name + QStringLiteral("(header)"), model->headerData(c, Qt::Horizontal).toString());
            check(name + QStringLiteral("(header tip)"), model->headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString());
        }
    }

    void chart(const QString &name, QChart *c)
    {
        // Checks a chart's title, axis titles, legend labels and series names; a view without a
        // chart is skipped.
        if (!c)
            return;
        check(name + QStringLiteral("(chart title)"), c->title());
        for (QAbstractAxis *axis : c->axes())
            check(name + QStringLiteral("(axis)"), axis->titleText());
        for (QLegendMarker *m : c->legend()->markers())
            check(name + QStringLiteral("(legend)"), m->label());
        for (QAbstractSeries *s : c->series())
            check(name + QStringLiteral("(series)"), s->name());
    }

    void widget(QWidget *w)
    {
        const QString name = nameOf(w);
        // Only windows, dock widgets and tool bars show their window title, so other widgets'
        // titles are not checked.
        if (w->isWindow() || qobject_cast<QDockWidget *>(w) || qobject_cast<QToolBar *>(w))
            check(name + QStringLiteral("(title)"), w->windowTitle());
        check(name + QStringLiteral("(tooltip)"), w->toolTip());
        check(name + QStringLiteral("(whats this)"), w->whatsThis());
        actions(w, w->actions());
        // The chain is else-if, so each widget is checked as the first kind it matches. The
        // item-widget classes come before QAbstractItemView, from which they derive, so only other
        // views fall through to headers alone.
        if (auto *label = qobject_cast<QLabel *>(w)) {
            check(name, label->text());
        } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            check(name, button->text());
        } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
            check(name, group->title());
        } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            check(name + QStringLiteral("(placeholder)"), edit->placeholderText());
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(w)) {
            check(name + QStringLiteral("(placeholder)"), plain->placeholderText());
        } else if (auto *rich = qobject_cast<QTextEdit *>(w)) {
            check(name + QStringLiteral("(placeholder)"), rich->placeholderText());
            // Only a read-only text edit's contents are the program's own; an editable one holds
            // what the user typed.
            if (rich->isReadOnly())
                check(name, rich->toPlainText());
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            // A combo treated as data gets zero iterations, so its items are skipped but its
            // placeholder is still checked.
            for (int i = 0; i < (m_dataWidgets.contains(combo) ? 0 : combo->count()); ++i)
                check(name + QStringLiteral("(item)"), combo->itemText(i));
            if (combo->lineEdit())
                check(name + QStringLiteral("(placeholder)"), combo->lineEdit()->placeholderText());
        } else if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
            for (int i = 0; i < tabs->count(); ++i) {
                check(name + QStringLiteral("(tab)"), tabs->tabText(i));
                check(name + QStringLiteral("(tab tip)"), tabs->tabToolTip(i));
            }
        } else if (auto *menuBar = qobject_cast<QMenuBar *>(w)) {
            actions(menuBar, menuBar->actions());
        } else if (auto *menu = qobject_cast<QMenu *>(w)) {
            check(name + QStringLiteral("(title)"), menu->title());
            actions(menu, menu->actions());
        } else if (auto *bar = qobject_cast<QStatusBar *>(w)) {
            check(name + QStringLiteral("(message)"), bar->currentMessage());
        } else if (auto *spin = qobject_cast<QSpinBox *>(w)) {
            // Prefix and suffix are checked together; an empty pair has no Chinese or English and
            // passes.
            check(name + QStringLiteral("(suffix)"), spin->prefix() + spin->suffix());
            check(name + QStringLiteral("(special)"), spin->specialValueText());
        } else if (auto *dspin = qobject_cast<QDoubleSpinBox *>(w)) {
            check(name + QStringLiteral("(suffix)"), dspin->prefix() + dspin->suffix());
            check(name + QStringLiteral("(special)"), dspin->specialValueText());
        } else if (auto *chartView = qobject_cast<QChartView *>(w)) {
            chart(name, chartView->chart());
        } else if (auto *tree = qobject_cast<QTreeWidget *>(w)) {
            headers(name, tree->model());
            // The loop condition ends at once for a tree treated as data, so only its headers are
            // checked.
            for (QTreeWidgetItemIterator it(tree); *it && !m_dataWidgets.contains(tree); ++it)
                for (int c = 0; c < tree->columnCount(); ++c) {
                    check(name + QStringLiteral("(item)"), (*it)->text(c));
                    check(name + QStringLiteral("(item tip)"), (*it)->toolTip(c));
                }
        } else if (auto *list = qobject_cast<QListWidget *>(w)) {
            for (int i = 0; i < list->count(); ++i)
                check(name + QStringLiteral("(item)"), list->item(i)->text());
        } else if (auto *table = qobject_cast<QTableWidget *>(w)) {
            // Fixed grids hold built-in texts (property names, captions) beside data.
            headers(name, table->model());
            // A table treated as data runs zero rows, so only its headers are checked; empty cells
            // have no item and are skipped.
            for (int r = 0; r < (m_dataWidgets.contains(table) ? 0 : table->rowCount()); ++r)
                for (int c = 0; c < table->columnCount(); ++c)
                    if (const QTableWidgetItem *item = table->item(r, c))
                        check(name + QStringLiteral("(cell)"), item->text());
        } else if (auto *view = qobject_cast<QAbstractItemView *>(w)) {
            // Lists that grow hold the school's data; their headers are the program's.
            headers(name, view->model());
        }
    }

    void keys(QWidget *window)
    {
        // Maps each named action to its shortcuts in portable text, plus "&" when its text has a
        // mnemonic. Entries are keyed by object name, so a later object with the same name
        // replaces an earlier one.
        for (QAction *a : window->findChildren<QAction *>()) {
            if (a->objectName().isEmpty() || a->isSeparator())
                continue;
            QStringList k;
            for (const QKeySequence &seq : a->shortcuts())
                k.append(seq.toString(QKeySequence::PortableText));
            if (!QKeySequence::mnemonic(a->text()).isEmpty())
                k.append(QStringLiteral("&"));
            m_keys.insert(a->objectName(), k.join(QLatin1Char(' ')));
        }
        for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
            if (b->objectName().isEmpty())
                continue;
            // A mnemonic's key follows the text, so only that there is one is compared.
            const QKeySequence mnemonic = QKeySequence::mnemonic(b->text());
            // A button with the text "&Save" and no other shortcut has a shortcut equal to its
            // mnemonic and records only " &". Another shortcut is recorded as text.
            QString k = b->shortcut() == mnemonic ? QString() : b->shortcut().toString(QKeySequence::PortableText);
            if (!mnemonic.isEmpty())
                k += QStringLiteral(" &");
            m_keys.insert(b->objectName(), k);
        }
    }

    void collect(QWidget *window)
    {
        // The window itself, then every descendant widget, then every descendant action one by
        // one, including actions that sit on no widget.
        widget(window);
        for (QWidget *w : window->findChildren<QWidget *>())
            widget(w);
        // Actions not put on a widget (a window's shortcuts) are found as children.
        for (QAction *a : window->findChildren<QAction *>())
            actions(window, {a});
    }

    // Shared with the test class, which queues answers before a row runs.
    WalkPrompter &m_prompter;
    // The school's own texts, blanked out before a text is judged foreign.
    QStringList m_data;
    // True when the interface under test is the Chinese one, so English is what is looked for.
    bool m_chinese = false;
    // Patterns for texts that come from outside the program, blanked out like data.
    QList<QRegularExpression> m_outside;
    // Made on first use by main() and destroyed with the probe.
    std::unique_ptr<TfrmMain> m_main;
    QList<Finding> m_findings;
    // Widgets whose items are the user's data; only their headers and placeholders are checked.
    QList<QWidget *> m_dataWidgets;
    // Filled by keys() on every look; shortcutsInEnglish compares these maps between languages.
    QMap<QString, QString> m_keys;
};

template<typename T> T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QString::fromLatin1(name));
    // A widget missing by name stops the whole run with its name, rather than crashing later on a
    // null pointer.
    if (!c)
        qFatal("no child %s", name);
    return c;
}

// A catalogue window through the main window, and its usual mistakes: an empty name, an
// update or delete with nothing picked.
void catalogueWindow(Probe &p, const QString &table)
{
    TfrmCatalogue *w = p.main().showCatalogue(table);
    p.look(w);
    w->btnCleanClick();
    w->btnAddClick();
    p.look(w);
    w->btnUpdateClick();
    p.look(w);
    w->btnDeleteClick();
    p.look(w);
    for (int tick = 0; tick < 6; ++tick) // the message gives way to the resting text
        w->tmrAutoHideMsgTimer();
    // After the ticks, the resting text is checked as well as the messages from the mistakes
    // above.
    p.look(w);
}

// The same mistakes for list windows built on their own: clean, add with nothing filled in, then
// update and delete with nothing picked, each followed by a look.
template<typename W> void listWindow(Probe &p)
{
    W w;
    p.look(&w);
    w.btnCleanClick();
    w.btnAddClick();
    p.look(&w);
    w.btnUpdateClick();
    p.look(&w);
    w.btnDeleteClick();
    p.look(&w);
}

void statWindow(Probe &p, StatWindow &w)
{
    p.look(&w);
    auto *style = child<QComboBox>(&w, "cbShowStyle");
    for (int s = 0; s < StatWindow::StyleCount; ++s) {
        style->setCurrentIndex(s);
        // setCurrentIndex does not emit activated, which Qt sends only on user choice, so it is
        // emitted by hand for handlers connected to it.
        emit style->activated(s);
        w.btnStatClick();
        p.look(&w);
    }
    style->setCurrentIndex(StatWindow::StyleNumbers);
    emit style->activated(StatWindow::StyleNumbers);
    w.btnStatClick();
    // A reversed date range is refused.
    child<QCheckBox>(&w, "chkReceiptDate")->setChecked(true);
    w.chkReceiptDateClick();
    // The end date is one day before the beginning; the refusal message is collected by the
    // following look.
    child<QDateEdit>(&w, "deBegein")->setDate(QDate(2030, 1, 2));
    child<QDateEdit>(&w, "deEnd")->setDate(QDate(2030, 1, 1));
    w.btnStatClick();
    p.look(&w);
}

// One driven window: the name tags the data row, and open shows and drives the window through a
// Probe.
struct WindowRow
{
    const char *name;
    std::function<void(Probe &)> open;
};

// Every window of the program, one row each: its name and how to open and drive it.
const WindowRow kWindows[] = {
    {"login",
     [](Probe &p) {
         TfrmLogin w;
         p.look(&w);
         // A wrong password makes the login refuse, and the refusal message is collected by the
         // next look.
         child<QLineEdit>(&w, "edtPWD")->setText(QStringLiteral("wrong"));
         w.actLoginExecute();
         p.look(&w);
     }},
    {"main window",
     [](Probe &p) {
         TfrmMain &m = p.main();
         p.look(&m);
         m.fillDemoData(); // refused: the database is not empty
         // Called with an empty receipt number; whatever it reports is collected by the next look.
         m.PrintReceipt(QString(), true);
         p.look(&m);
     }},
    {"entry page",
     [](Probe &p) {
         TfrmMain &m = p.main();
         ReceiptEntryPage *entry = m.entryPage();
         entry->btnCleanClick();
         entry->btnOnlyAddClick(); // nothing to store
         p.look(&m);
         entry->btnEditClick();
         p.look(&m);
         // A single "-" as the receipt number is stored and checked for what the page answers.
         child<QLineEdit>(entry, "edtReceiptNO")->setText(QStringLiteral("-"));
         entry->btnOnlyAddClick();
         p.look(&m);
     }},
    {"history page",
     [](Probe &p) {
         TfrmMain &m = p.main();
         ReceiptHistoryPage *history = m.historyPage();
         child<QTabWidget>(&m, "pgc1")->setCurrentWidget(history);
         history->RefreshReceiptList();
         p.look(&m);
         auto *filter = child<QComboBox>(history, "cbbListFilter");
         // Every filter choice is applied through the change handler and looked at, so each
         // resulting list's headers and messages are checked.
         for (int i = 0; i < filter->count(); ++i) {
             filter->setCurrentIndex(i);
             history->cbbListFilterChange();
             p.look(&m);
         }
         history->btnExportExcelClick();
         history->mniDeleteSelectReceiptClick();
         p.look(&m);
         // A stored receipt loaded for correcting, and stored again as if new.
         const QString no = AppFixture::scalar(QStringLiteral("SELECT ReceiptNO FROM tb_ReceiptMain LIMIT 1")).toString();
         const auto receipt = ReceiptStore::load(no);
         QVERIFY(receipt);
         m.entryPage()->loadReceipt(*receipt);
         p.look(&m);
         m.entryPage()->btnOnlyAddClick();
         p.look(&m);
         m.entryPage()->btnCleanClick();
     }},
    {"first-start hint",
     [](Probe &p) {
         // Part of the entry page, shown while the desk has no charge items.
         TfrmMain &m = p.main();
         // Shown explicitly, since the sample school has charge items and the hint would stay
         // hidden.
         FirstStartHint *hint = m.entryPage()->firstStartHint();
         hint->show();
         p.look(&m);
     }},
    {"charge items", [](Probe &p) { listWindow<TfrmProduct>(p); }},
    {"catalogues",
     [](Probe &p) {
         for (const CatalogueConfig &c : catalogueConfigs())
             catalogueWindow(p, c.table);
     }},
    {"students",
     [](Probe &p) {
         listWindow<TfrmStudent>(p);
         TfrmStudent w;
         w.btnSearchClick();
         w.btnExportExcelClick();
         w.btnImportExcelClick();
         p.look(&w);
     }},
    {"charge",
     [](Probe &p) {
         const qint64 student = AppFixture::scalar(QStringLiteral("SELECT min(ID) FROM tb_Student")).toLongLong();
         TfrmCharge w;
         // The line and instalment grids hold the charge's data, so only their headers count.
         p.treatAsData(w.lines());
         p.treatAsData(w.instalments());
         w.newCharge(student, QStringLiteral("S"));
         p.look(&w);
         w.btnSaveClick(); // no item
         w.btnSpreadClick(); // nothing to spread
         // A price of "x" is not a number; spreading the charge then reports it.
         w.lines()->item(0, TfrmCharge::ColPrice)->setText(QStringLiteral("x"));
         p.look(&w);
         w.btnSpreadClick();
         p.look(&w);
     }},
    {"student account",
     [](Probe &p) {
         const qint64 student = AppFixture::scalar(QStringLiteral("SELECT min(ID) FROM tb_Student")).toLongLong();
         TfrmStudentAccount w;
         // The account's three grids hold the student's data; only their headers count.
         for (QTableWidget *t : {w.charges(), w.instalments(), w.payments()})
             p.treatAsData(t);
         w.load(student, QStringLiteral("S"));
         p.look(&w);
         w.btnAddChargeClick();
         QVERIFY(w.chargeWindow());
         p.treatAsData(w.chargeWindow()->lines());
         p.treatAsData(w.chargeWindow()->instalments());
         p.look(w.chargeWindow());
         w.chargeWindow()->btnSaveClick();
         p.look(w.chargeWindow());
     }},
    {"charge import",
     [](Probe &p) {
         TfrmStudent w;
         p.look(&w);
         QTemporaryDir dir;
         const QString file = dir.path() + QStringLiteral("/charges.csv");
         QFile f(file);
         QVERIFY(f.open(QIODevice::WriteOnly));
         // A header row and two data rows, the second with an empty first column; the import's
         // report is collected by the next look.
         f.write("学生编号,收费项目,数量,减免\n9999,钢琴,1,\n,钢琴,1,\n");
         f.close();
         // The chooser is answered with the written file.
         p.prompter().m_files = {file};
         w.btnImportChargesClick();
         p.look(&w);
         w.btnAccountClick(); // nobody picked
         p.look(&w);
     }},
    {"users", [](Probe &p) { listWindow<TfrmUser>(p); }},
    {"import",
     [](Probe &p) {
         TfrmProduct w;
         p.look(&w);
         QTemporaryDir dir;
         const QString file = dir.path() + QStringLiteral("/items.csv");
         QFile f(file);
         QVERIFY(f.open(QIODevice::WriteOnly));
         f.write("助记码,收费项目,单位,单价,备注\nzz1,New item,,12.50,\nzz2,,,abc,\n");
         f.close();
         p.prompter().m_files = {file};
         // Questions are answered no, so the import reports without storing.
         p.prompter().m_defaultAnswer = false;
         w.btnImportExcelClick();
         p.look(&w);
     }},
    {"receipt number",
     [](Probe &p) {
         TfrmReceiptNO w;
         p.look(&w);
         w.btnSaveClick();
         p.look(&w);
     }},
    {"print settings",
     [](Probe &p) {
         TfrmPrintSetting w;
         p.look(&w);
         w.btnSaveBaseClick();
         w.btnSaveLianClick();
         p.look(&w);
     }},
    {"templates",
     [](Probe &p) {
         TfrmTemplate w;
         p.look(&w);
         w.btnDeleteClick();
         w.btnNewClick();
         p.look(&w);
     }},
    {"designer",
     [](Probe &p) {
         TfrmDesigner w;
         const QStringList layouts = Lists::ListTemplates();
         QVERIFY(!layouts.isEmpty());
         QVERIFY(w.openFile(DataFolder::templateDir() + QLatin1Char('/') + layouts.first() + QStringLiteral(".fr3")));
         // Formats are what a receipt prints ("yyyy年MM月dd日"), not words of the interface.
         for (QComboBox *format : w.findChildren<QComboBox *>(QStringLiteral("cbbFormat")))
             p.treatAsData(format);
         // Field names are the layouts' vocabulary and fonts are the machine's.
         for (const char *name : {"cbbField", "cbbFont"})
             for (QComboBox *box : w.findChildren<QComboBox *>(QString::fromLatin1(name)))
                 p.treatAsData(box);
         for (QTreeWidget *fields : w.findChildren<QTreeWidget *>(QStringLiteral("tvFields")))
             p.treatAsData(fields);
         p.look(&w);
         w.insertObject(ReportObject::Text);
         p.look(&w);
         // A band chosen: the property group names it. This layout's bands are in the
         // subreports on the page.
         const QList<ReportObject> &overlay = w.document()->document().pages.value(0).overlay;
         const auto sub = std::find_if(overlay.begin(), overlay.end(),
                                       [](const ReportObject &o) { return o.kind == ReportObject::Subreport; });
         QVERIFY(sub != overlay.end());
         // Selects a band inside the first subreport found in the page's overlay, so the band
         // property group becomes visible and its texts are checked.
         w.properties()->setBand(LayoutContainer{0, -1, int(sub - overlay.begin()), 0});
         QVERIFY(child<QGroupBox>(&w, "grpBand")->isVisibleTo(&w));
         p.look(&w);
     }},
    {"expression",
     [](Probe &p) {
         // Opened on an expression so its fields and format lists are filled; both lists hold
         // layout vocabulary and count as data.
         TfrmExpression w(QStringLiteral("[Receipt.ReceiptNO]"), QString());
         p.treatAsData(child<QComboBox>(&w, "cbbFormat"));
         p.treatAsData(child<QTreeWidget>(&w, "tvFields"));
         p.look(&w);
     }},
    {"receipt statistics",
     [](Probe &p) {
         TfrmStatReceipt w;
         statWindow(p, w);
         auto *grid = child<QTableView>(&w, "sgMain");
         // Selects the first cell and lets the click handler react, so whatever it shows for a row
         // is checked too.
         grid->setCurrentIndex(grid->model()->index(0, 0));
         w.sgMainClick();
         p.look(&w);
     }},
    {"sales statistics",
     [](Probe &p) {
         TfrmStatSale w;
         statWindow(p, w);
     }},
    {"backup",
     [](Probe &p) {
         TfrmDatabaseBackup w;
         p.look(&w);
         // Backing up with the backup path set by initTestCase; the result message is checked.
         w.btnBackupClick();
         p.look(&w);
     }},
    {"restore",
     [](Probe &p) {
         TfrmDatabaseRestore w;
         p.look(&w);
         // Restoring with no file chosen first, then with a file that is no backup.
         w.btnRestoreClick();
         p.look(&w);
         // A file that is no backup: the reason is shown in the interface language.
         QTemporaryDir dir;
         const QString file = dir.path() + QStringLiteral("/broken.bak");
         QFile f(file);
         QVERIFY(f.open(QIODevice::WriteOnly));
         f.write("not a database");
         f.close();
         child<QLineEdit>(&w, "edtPath")->setText(file);
         QVERIFY(!w.btnRestoreClick());
         p.look(&w);
     }},
    {"help",
     [](Probe &p) {
         TfrmHelp w;
         p.look(&w);
     }},
    {"custom text",
     [](Probe &p) {
         TfrmTranslate w;
         p.treatAsData(child<QTableWidget>(&w, "sg"));
         p.look(&w);
     }},
    {"server connection",
     [](Probe &p) {
         // The data source is a path where no server listens and the checkbox is ticked. The save
         // runs until saveFinished or 15 seconds pass, and the question and result are checked.
         TfrmSqlServer w(nullptr);
         p.look(&w);
         // A server that cannot be reached, ticked and saved: the question, then "not saved".
         w.show();
         child<QLineEdit>(&w, "edDataSource")->setText(QStringLiteral("/nonexistent-lirvane"));
         child<QCheckBox>(&w, "chkEnabled")->setChecked(true);
         QSignalSpy saved(&w, &TfrmSqlServer::saveFinished);
         w.btnSaveClick();
         QVERIFY(saved.wait(15000));
         // The server's own reason comes in the language of its client library.
         p.outsideText(QRegularExpression(QStringLiteral("(connection to server|Is the server running|QPSQL)[^\r\n]*")));
         p.look(&w);
     }},
    {"administrator check",
     [](Probe &p) {
         TfrmAdminCheck w(nullptr);
         p.look(&w);
         w.btnOKClick();
         p.look(&w);
     }},
    {"operation log",
     [](Probe &p) {
         TfrmAuditLog w;
         // Queries and verifies the log first, so its rows and the verification result are on
         // screen.
         w.btnQueryClick();
         w.btnVerifyClick();
         p.look(&w);
         // The fields of a row of every action, by their captions.
         QSet<QString> seen;
         QAbstractItemModel *rows = w.list()->model();
         // Looks at one row for each distinct value in column 4, so the detail fields of each kind
         // are checked without visiting every row.
         for (int r = 0; r < rows->rowCount(); ++r) {
             if (seen.contains(rows->index(r, 4).data().toString()))
                 continue;
             seen.insert(rows->index(r, 4).data().toString());
             w.list()->selectRow(r);
             p.look(&w);
         }
     }},
    {"period archive",
     [](Probe &p) {
         TfrmArchive w;
         p.look(&w);
         QTemporaryDir dir;
         const QString file = dir.path() + QStringLiteral("/archive.zip");
         // Two queued answers: one for the export's save chooser and one for the verify's open
         // chooser.
         p.prompter().m_files = {file, file};
         w.btnExportClick();
         p.look(&w);
         w.btnVerifyClick();
         p.look(&w);
     }},
    {"daily close",
     [](Probe &p) {
         TfrmDayClose w;
         // Runs the statistics for the window's day before looking, so the grid's headers and
         // messages are checked.
         w.btnStatClick();
         p.look(&w);
     }},
    {"refund window",
     [](Probe &p) {
         // The first receipt that is not voided, loaded into the refund window.
         const QString no = AppFixture::scalar(QStringLiteral("SELECT ReceiptNO FROM tb_ReceiptMain WHERE "
                                                              "COALESCE(Voided, 0) = 0 ORDER BY ReceiptNO LIMIT 1"))
                                .toString();
         TfrmRefund w;
         QString error;
         QVERIFY2(w.load(no, &error), qPrintable(error));
         p.look(&w);
         w.btnRefundClick(); // nothing typed
         // A quantity of "." passes the window's own check and is then refused further on; the
         // following look checks that refusal.
         w.grid()->item(0, TfrmRefund::ColQuantity)->setText(QStringLiteral("."));
         p.look(&w);
         w.btnRefundClick(); // refused by the core
         p.look(&w);
     }},
    {"correction of a closed day",
     [](Probe &p) {
         TfrmMain &m = p.main();
         const QString no = AppFixture::scalar(QStringLiteral("SELECT ReceiptNO FROM tb_ReceiptMain ORDER BY ReceiptNO LIMIT 1")).toString();
         const auto receipt = ReceiptStore::load(no);
         QVERIFY(receipt);
         DayCloseResult close;
         // Closes the day of the first receipt, so editing that receipt becomes a correction of a
         // closed day.
         QVERIFY(DayClose::compute(QDate::fromString(receipt->value(QStringLiteral("ReceiptDate")).left(10), Qt::ISODate),
                                   QString(), &close));
         QVERIFY(DayClose::confirm(close));
         ReceiptEntryPage *entry = m.entryPage();
         entry->loadReceipt(*receipt);
         entry->btnEditClick(); // asks for the reason; no answer changes nothing
         p.look(&m);
         // An amount that is not quantity × price is refused, naming the line.
         entry->grid()->item(0, ItemGrid::ColAmount)->setText(QStringLiteral("0.01"));
         entry->btnEditClick();
         p.look(&m);
         entry->btnCleanClick();
     }},
    {"message captions",
     [](Probe &p) {
         // Each caption is translated and checked directly, since message boxes show them without
         // a widget to walk.
         for (const char *caption : {"完成", "错误", "提示", "确认"})
             p.check(QStringLiteral("message caption"), TranslateText(QString::fromUtf8(caption)));
     }},
};

// Everything in the database and the data folder that is the school's own: names,
// catalogue entries, receipt contents, layout and language names.
QStringList schoolData()
{
    QSet<QString> texts;
    QSqlQuery tables;
    QString error;
    // Every table named in sqlite_master is read whole; a failing query stops the run, since the
    // data list would be incomplete.
    if (!runQuery(tables, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"), {}, &error))
        qFatal("%s", qPrintable(error));
    QStringList names;
    while (tables.next())
        names.append(tables.value(0).toString());
    for (const QString &table : names) {
        QSqlQuery q;
        if (!runQuery(q, QStringLiteral("SELECT * FROM \"%1\"").arg(table), {}, &error))
            qFatal("%s", qPrintable(error));
        while (q.next())
            for (int c = 0; c < q.record().count(); ++c) {
                // Cells are trimmed and kept only when they have Chinese or English words, so
                // numbers and dates do not bloat the list.
                const QString v = q.value(c).toString().trimmed();
                if (hasChinese(v) || hasEnglish(v))
                    texts.insert(v);
            }
    }
    // Layout names, offered language names and the current user's real name are also the school's
    // own.
    for (const QString &name : Lists::ListTemplates() + offeredLanguages())
        texts.insert(name);
    texts.insert(currentUser().CurrentRealName);
    // The name the built-in account comes with is the program's text, shown translated.
    texts.remove(builtInAdminRealName());
    QStringList out(texts.begin(), texts.end());
    // The longest first, so a name is taken out whole before a shorter one within it.
    std::sort(out.begin(), out.end(), [](const QString &a, const QString &b) {
        // Longer texts first, equal lengths alphabetically. "Grade One" then comes before "One"
        // and is blanked whole, and the order does not depend on the set's iteration.
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    return out;
}

} // namespace

class TestEnglish : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // One fixture for the whole run: every row sees the same sample school, and m_data is
        // computed once after it is filled.
        m_fx = std::make_unique<AppFixture>();
        // Every prompt in this test goes to m_prompter, which records messages instead of showing
        // them.
        setPrompter(&m_prompter);
        DemoData::Summary summary;
        QString error;
        QVERIFY2(DemoData::fillSampleSchool(QDate::currentDate(), &summary, &error), qPrintable(error));
        IniWriteString(Settings::main(), QStringLiteral("CurrentLanguage"), QStringLiteral("English"));
        // Backups go into the fixture's folder.
        IniWriteString(Settings::main(), QStringLiteral("DatabaseBackupPath"), m_fx->path(QStringLiteral("backups")));
        Language::CurrentLanguageName() = QStringLiteral("English");
        m_data = schoolData();
    }
    void cleanupTestCase()
    {
        // The interface language is cleared before the fixture goes away.
        Language::CurrentLanguageName().clear();
        m_fx.reset();
    }

    void everyWindowInEnglish_data() { windowRows(); }
    void everyWindowInEnglish()
    {
        QFETCH(int, row);
        // Looks for Chinese left in the English interface.
        walk(row, false);
    }

    // The built-in Chinese interface shows no English where it has a text of its own, Qt's
    // dialogs and buttons included.
    void everyWindowInChinese_data() { windowRows(); }
    void everyWindowInChinese()
    {
        QFETCH(int, row);
        // The row runs in the built-in language, looking for English, and the English setting is
        // put back for the rows after it.
        IniWriteString(Settings::main(), QStringLiteral("CurrentLanguage"), Settings::defaultLanguage());
        Language::CurrentLanguageName() = Settings::defaultLanguage();
        walk(row, true);
        IniWriteString(Settings::main(), QStringLiteral("CurrentLanguage"), QStringLiteral("English"));
        Language::CurrentLanguageName() = QStringLiteral("English");
    }

    // Qt's own dialogs and the buttons of the message boxes follow the interface language.
    void qtDialogsFollowLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("yes");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("Chinese") << Settings::defaultLanguage() << u"是(&Y)"_s << u"取消"_s;
        QTest::newRow("English") << u"English"_s << u"&Yes"_s << u"Cancel"_s;
    }
    void qtDialogsFollowLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, yes);
        QFETCH(QString, cancel);
        QWidget w;
        // TranslateForm switches the interface language, which also sets Qt's own button texts.
        // The message box's Yes and the button box's Cancel must then read as in this row.
        TranslateForm(&w, language);
        QMessageBox box(QMessageBox::Question, u"x"_s, u"x"_s, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.button(QMessageBox::Yes)->text(), yes);
        QDialogButtonBox buttons(QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), cancel);
        QFileDialog chooser;
        // Only the non-native file dialog has buttons to find; each one with a text must be free
        // of the other language.
        chooser.setOption(QFileDialog::DontUseNativeDialog);
        const bool chinese = language == Settings::defaultLanguage();
        for (QAbstractButton *b : chooser.findChildren<QAbstractButton *>())
            if (!b->text().isEmpty())
                QVERIFY2(chinese ? !hasEnglish(b->text()) : !hasChinese(b->text()), qPrintable(b->text()));
        // English is put back for the tests that follow.
        TranslateForm(&w, u"English"_s);
    }

    // The shortcuts and mnemonics of the built-in texts still work in English.
    void shortcutsInEnglish_data()
    {
        QTest::addColumn<int>("row");
        // Only the five windows listed here get a row, tagged by name and carrying their index in
        // kWindows.
        for (int i = 0; i < int(std::size(kWindows)); ++i)
            for (const char *name : {"main window", "designer", "templates", "login", "receipt statistics"})
                if (qstrcmp(kWindows[i].name, name) == 0)
                    QTest::newRow(name) << i;
    }
    void shortcutsInEnglish()
    {
        QFETCH(int, row);
        QMap<QString, QString> builtin;
        QMap<QString, QString> english;
        // The same row is opened once in the built-in language and once in English, and each
        // probe's key map is kept. The probe looks for Chinese and its findings are not used.
        for (const QString &language : {Settings::defaultLanguage(), QStringLiteral("English")}) {
            IniWriteString(Settings::main(), QStringLiteral("CurrentLanguage"), language);
            Language::CurrentLanguageName() = language;
            m_prompter.m_defaultAnswer = false;
            Probe p(m_prompter, m_data);
            kWindows[row].open(p);
            (language == QStringLiteral("English") ? english : builtin) = p.keyMap();
            m_prompter.clear();
        }
        QVERIFY(!builtin.isEmpty());
        // The keys with "&" removed must match. A built-in "Ctrl+S &" against an English "Ctrl+S"
        // passes the key comparison but fails because the mnemonic is lost.
        for (auto it = builtin.cbegin(); it != builtin.cend(); ++it) {
            const QString shown = english.value(it.key());
            const QString keys = QString(it.value()).remove(QStringLiteral("&")).trimmed();
            QVERIFY2(QString(shown).remove(QStringLiteral("&")).trimmed() == keys,
                     qPrintable(it.key() + QStringLiteral(": ") + it.value() + QStringLiteral(" became ") + shown));
            if (it.value().contains(QLatin1Char('&')))
                QVERIFY2(shown.contains(QLatin1Char('&')), qPrintable(it.key() + QStringLiteral(" lost its mnemonic")));
        }
    }

    // Ctrl+S and Ctrl+P of the desk press their buttons in English too.
    void deskShortcutsInEnglish()
    {
        TfrmMain m;
        m.show();
        // The window must be shown and active for the key clicks to trigger its shortcuts.
        QVERIFY(QTest::qWaitForWindowExposed(&m));
        m.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&m));
        m.entryPage()->btnCleanClick();
        QLineEdit *no = m.findChild<QLineEdit *>(QStringLiteral("edtStudentNO"));
        for (const Qt::Key key : {Qt::Key_S, Qt::Key_P}) {
            m_prompter.clear();
            no->setFocus();
            QTest::keyClick(no, key, Qt::ControlModifier);
            // Nothing to store: the save says so, in English.
            QTRY_VERIFY(!m_prompter.m_messages.isEmpty());
            QVERIFY2(!hasChinese(TranslateText(m_prompter.last())), qPrintable(TranslateText(m_prompter.last())));
        }
        m_prompter.clear();
    }

    // A change after the close is listed in English, and the kind column shows its name
    // ("Changed after close") whole.
    void dayCloseChangesAfterClose()
    {
        // The latest receipt that is not voided; its day is closed below unless it already is.
        const QString no = AppFixture::scalar(
                               u"SELECT ReceiptNO FROM tb_ReceiptMain WHERE COALESCE(Voided, 0) = 0 ORDER BY ReceiptNO DESC LIMIT 1"_s)
                               .toString();
        const auto receipt = ReceiptStore::load(no);
        QVERIFY(receipt);
        const QDate day = QDate::fromString(receipt->value(u"ReceiptDate"_s).left(10), Qt::ISODate);
        DayCloseResult close;
        QVERIFY(DayClose::compute(day, QString(), &close));
        if (!close.isClosed())
            QVERIFY(DayClose::confirm(close));
        QString error;
        // Voiding and then unvoiding after the close gives two changes after close, which the grid
        // must list.
        QVERIFY2(ReceiptStore::voidReceipt(no, u"wrong student"_s, currentUser(), &error), qPrintable(error));
        QVERIFY2(ReceiptStore::unvoidReceipt(no, u"right student"_s, currentUser(), &error), qPrintable(error));

        TfrmDayClose w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        child<QDateEdit>(&w, "deDay")->setDate(day);
        w.btnStatClick();
        auto *grid = child<QTableView>(&w, "sgClose");
        const QAbstractItemModel *model = grid->model();
        int changes = 0;
        for (int r = 0; r < model->rowCount(); ++r) {
            const QString kind = model->index(r, 0).data().toString();
            if (kind != u"Changed after close"_s)
                continue;
            ++changes;
            // The last column holds each change's note; it must contain no Chinese.
            const QString note = model->index(r, model->columnCount() - 1).data().toString();
            QVERIFY2(!hasChinese(note), qPrintable(note));
        }
        QCOMPARE(changes, 2);
        const QAbstractItemView *cells = grid;
        // Every column but the last must be at least as wide as its contents need.
        for (int c = 0; c + 1 < model->columnCount(); ++c)
            QVERIFY2(grid->columnWidth(c) >= cells->sizeHintForColumn(c),
                     qPrintable(u"column %1: %2 < %3"_s.arg(c).arg(grid->columnWidth(c)).arg(cells->sizeHintForColumn(c))));
    }

    // An amount of many digits and a long translated caption are shown whole in the
    // statistics' columns.
    void statisticsColumnsFitTheirContents()
    {
        // A receipt with a total of many digits, dated today, so the statistics for today include
        // it.
        AppFixture::addReceipt(u"9999001"_s, QDate::currentDate().toString(u"yyyy-MM-dd 08:00:00"_s),
                               {{u"Total"_s, u"4549999999.00"_s}});
        TfrmStatReceipt w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        child<QCheckBox>(&w, "chkReceiptDate")->setChecked(true);
        w.chkReceiptDateClick();
        child<QDateEdit>(&w, "deBegein")->setDate(QDate::currentDate());
        child<QDateEdit>(&w, "deEnd")->setDate(QDate::currentDate());
        w.btnStatClick();
        auto *grid = child<QTableView>(&w, "sgMain");
        QVERIFY(grid->model()->rowCount() > 0);
        const QAbstractItemView *cells = grid;
        QHeaderView *header = grid->horizontalHeader();
        // A stretched last section takes what is left and is not checked. Each other column must
        // fit both its cells and its header caption.
        for (int c = 0; c < header->count() - (header->stretchLastSection() ? 1 : 0); ++c) {
            const int needed = std::max(cells->sizeHintForColumn(c), header->sectionSizeHint(c));
            QVERIFY2(grid->columnWidth(c) >= needed,
                     qPrintable(u"column %1 (%2): %3 < %4"_s.arg(c)
                                    .arg(grid->model()->headerData(c, Qt::Horizontal).toString())
                                    .arg(grid->columnWidth(c))
                                    .arg(needed)));
        }
        // Removes the added receipt so later tests see the sample school unchanged.
        AppFixture::exec(u"DELETE FROM tb_ReceiptMain WHERE ReceiptNO = '9999001'"_s);
        // The list of display styles opens wide enough for its longest entry.
        auto *style = child<QComboBox>(&w, "cbShowStyle");
        style->showPopup();
        QTRY_VERIFY(style->view()->isVisible());
        const QAbstractItemView *list = style->view();
        QVERIFY2(list->viewport()->width() >= list->sizeHintForColumn(0),
                 qPrintable(u"%1 < %2"_s.arg(list->viewport()->width()).arg(list->sizeHintForColumn(0))));
        style->hidePopup();
    }

    // On a 1600 × 1000 screen the designer lies wholly on it and no tool bar hides its
    // buttons behind the overflow arrow.
    void designerFitsTheScreen()
    {
        TfrmDesigner w;
        const QStringList layouts = Lists::ListTemplates();
        QVERIFY(!layouts.isEmpty());
        QVERIFY(w.openFile(DataFolder::templateDir() + QLatin1Char('/') + layouts.first() + u".fr3"_s));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QRect screen(0, 0, 1600, 1000);
        // Opened taller than the screen and low on it.
        w.resize(1280, 1000);
        w.move(200, 300);
        // The window is made larger than the screen and placed low on it; fitInto must bring its
        // whole frame inside the 1600 by 1000 rectangle.
        w.fitInto(screen);
        QCoreApplication::processEvents();
        const QRect outer = w.frameGeometry();
        QVERIFY2(screen.contains(outer),
                 qPrintable(u"%1,%2 %3×%4"_s.arg(outer.x()).arg(outer.y()).arg(outer.width()).arg(outer.height())));
        // The window's minimum height must leave at least 48 pixels of the 1000-pixel screen free.
        QVERIFY(w.minimumSizeHint().height() <= 1000 - 48);
        for (QToolBar *bar : w.findChildren<QToolBar *>()) {
            // qt_toolbar_ext_button is the tool bar's overflow button; it exists but stays hidden
            // while every button fits.
            const auto *more = bar->findChild<QToolButton *>(u"qt_toolbar_ext_button"_s);
            QVERIFY2(!more || !more->isVisible(), qPrintable(bar->objectName()));
        }
    }

private:
    void windowRows()
    {
        // One row per kWindows entry, tagged with its name and carrying its index.
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(std::size(kWindows)); ++i)
            QTest::newRow(kWindows[i].name) << i;
    }
    void walk(int row, bool chinese)
    {
        m_prompter.clear();
        // Files and answers left by an earlier row would otherwise be served to this one.
        m_prompter.m_defaultAnswer = false; // nothing is deleted or overwritten on the way
        m_prompter.m_files.clear();
        QList<Finding> findings;
        {
            // The probe, and with it the row's main window, is gone before the findings are
            // reported.
            Probe p(m_prompter, m_data, chinese);
            kWindows[row].open(p);
            p.messages();
            findings = p.findings();
        }
        QStringList lines;
        for (const Finding &f : findings)
            lines.append(QStringLiteral("  %1: %2").arg(f.object, QString(f.text).replace(QLatin1Char('\n'), QStringLiteral("\\n")).replace(QLatin1Char('\r'), QStringLiteral("\\r"))));
        QVERIFY2(lines.isEmpty(), qPrintable(QStringLiteral("%1 text(s) still in %2 in \"%3\":\n")
                                                  .arg(lines.size())
                                                  .arg(chinese ? u"English"_s : u"Chinese"_s)
                                                  .arg(QString::fromLatin1(kWindows[row].name))
                                              + lines.join(QLatin1Char('\n'))));
    }

    std::unique_ptr<AppFixture> m_fx;
    // Installed as the prompter in initTestCase and shared by every row and probe.
    WalkPrompter m_prompter;
    // The school's texts computed in initTestCase, passed to every probe.
    QStringList m_data;
};

QTEST_MAIN(TestEnglish)
#include "tst_english.moc"
