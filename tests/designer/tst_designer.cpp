/*
 * Tests for the layout designer. They check that a layout read and written again keeps what the
 * reader does not model. They check that keyboard, panel and mouse edits in TfrmDesigner undo back
 * to the same bytes, that a dropped field becomes a bound text, and how DesignDocument arranges,
 * copies and deletes objects. They also cover shipped layouts saving and printing unchanged, the
 * unsaved-changes prompt, the administrator-only save and the refusal of a malformed file. Each
 * test slot runs against its own AppFixture, made in init() and dropped in cleanup(). The helpers
 * read files, build layout paths, find objects by name and flush pending events before the
 * document is inspected.
 */
#include "app/appfixture.h"
#include "datafolder.h"
#include "designdocument.h"
#include "designercanvas.h"
#include "designerpreview.h"
#include "fieldlist.h"
#include "frmdesigner.h"
#include "lists.h"
#include "propertypanel.h"
#include "report.h"
#include "reportxml.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QUndoStack>
#include <QtTest>

using namespace lirvane;
using namespace Qt::StringLiterals;

namespace {

// Returns the whole file, or an empty array when it cannot be opened, so a missing file compares
// as empty rather than failing here.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds the path of a layout in the data folder's template directory from its bare name;
// builtInLayouts_data strips exactly these four characters from the file names it lists.
QString layoutFile(const QString &name)
{
    return DataFolder::templateDir() + u"/"_s + name + u".fr3"_s;
}

// Walks the placed objects of page 0 and keeps the first one whose name matches; later matches are
// ignored once found is valid. An invalid ref comes back when nothing matches, which every caller
// checks.
LayoutObjectRef findNamed(const ReportDocument &doc, const QString &name)
{
    LayoutObjectRef found;
    forEachPlacedObject(doc, 0, [&](const LayoutObjectRef &r, const ReportObject &o, const QRectF &) {
        if (!found.isValid() && o.name == name)
            found = r;
    });
    return found;
}

// Handles the events already posted, so the effect of a key click or widget change has reached the
// document before it is compared.
void settle()
{
    QCoreApplication::processEvents();
}

} // namespace

class TestDesigner : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init before and cleanup after every test function, so prompter answers and
    // files from one test do not meet the next.
    void init() { m_fx = std::make_unique<AppFixture>(); }
    void cleanup() { m_fx.reset(); }

    // What this program does not know survives a save, in place.
    void unknownElementsAndAttributesRoundTrip()
    {
        // LIRVANE_FIXTURES is a string macro joined at compile time with the file name.
        const QByteArray xml =
            readAll(QStringLiteral(LIRVANE_FIXTURES "/unknown-parts.fr3"));
        // An empty array means the fixture was not read; stop here rather than parse nothing and
        // pass vacuously.
        QVERIFY(!xml.isEmpty());
        ReportDocument doc;
        QString error;
        QVERIFY2(readReport(xml, &doc, &error), qPrintable(error));
        // Each fragment must appear verbatim in the output, so unknown attributes and elements
        // keep their text form, not only their meaning.
        const QByteArray written = writeReport(doc);
        for (const char *kept : {"author=\"someone\"", "<created by=\"other program\">2025</created>",
                                 "paperSource=\"tray2\"", "keepTogether=\"1\"",
                                 "hyperlink=\"http://example.org\"", "<note lang=\"en\">kept</note>",
                                 "<future-object x=\"1\" y=\"1\"/>", "opacity=\"0.5\"", "arrow=\"end\"",
                                 "dpi=\"300\"", "<printerHints duplex=\"long\"/>"})
            QVERIFY2(written.contains(kept), kept);
        // Reading the written bytes must give an equal document, and writing that must give the
        // same bytes again, so a second save changes nothing.
        ReportDocument again;
        QVERIFY(readReport(written, &again, &error));
        QCOMPARE(again, doc);
        QCOMPARE(again.pages[0].bands[0].objects[0].text, u"[d.dProductName]"_s);
        QCOMPARE(writeReport(again), written);
    }

    // The edits of a session undone one by one give back the file as it was, byte for byte;
    // redone, the edits are back; saved and read again, the document is the same.
    void undoAllGivesTheOriginalFile()
    {
        // The bytes before opening are kept to compare with the file saved after every edit is
        // undone.
        const QString path = layoutFile(u"A4纸张（固定行数）"_s);
        const QByteArray original = readAll(path);
        TfrmDesigner w;
        QVERIFY(w.openFile(path));
        w.show();
        DesignerCanvas *canvas = w.canvas();
        const ReportDocument opened = w.document()->document();
        // The ref is looked up once in the opened snapshot and reused on later snapshots of the
        // same document.
        const LayoutObjectRef ref = findNamed(opened, u"txtReceiptNO"_s);
        QVERIFY(ref.isValid());
        const QRectF before = objectAt(opened, ref)->rect;
        // The canvas must hold the selection and the keyboard focus for the key clicks below to
        // act on the object.
        canvas->setSelection({ref});
        canvas->setFocus();
        // Ten Ctrl+Right presses move the object by 1.0 in all, so each press moves 0.1; each
        // press is settled on its own.
        for (int i = 0; i < 10; ++i) {
            QTest::keyClick(canvas, Qt::Key_Right, Qt::ControlModifier);
            settle();
        }
        QCOMPARE(objectAt(w.document()->document(), ref)->rect.x(), before.x() + 1.0);
        // Shift turns the step to 1.0, so one Ctrl+Shift+Down moves the object down by 1.0.
        QTest::keyClick(canvas, Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
        settle();
        QCOMPARE(objectAt(w.document()->document(), ref)->rect.y(), before.y() + 1.0);
        // Resizing: Alt+arrows change the size, 1 mm with Shift.
        QTest::keyClick(canvas, Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
        // Alt+Shift+Right adds 1.0 to the width and Alt+Down adds 0.1 to the height, so the size
        // grows by (1.0, 0.1).
        QTest::keyClick(canvas, Qt::Key_Down, Qt::AltModifier);
        settle();
        QCOMPARE(objectAt(w.document()->document(), ref)->rect.size(), before.size() + QSizeF(1.0, 0.1));
        // A property through the panel.
        auto *bold = w.properties()->findChild<QCheckBox *>(u"chkBold"_s);
        // The shipped object is bold; one click on the panel's checkbox must clear the flag in the
        // document.
        QVERIFY(bold->isChecked());
        bold->click();
        settle();
        QVERIFY(!objectAt(w.document()->document(), ref)->font.bold);
        auto *width = w.properties()->findChild<QDoubleSpinBox *>(u"spnWidth"_s);
        // The panel shows the width after the Alt+Shift resize, before setting it to 42.5.
        QCOMPARE(width->value(), before.width() + 1.0);
        width->setValue(42.5);
        settle();
        QCOMPARE(objectAt(w.document()->document(), ref)->rect.width(), 42.5);
        QVERIFY(w.isWindowModified());
        const ReportDocument edited = w.document()->document();

        QUndoStack *undo = w.document()->undoStack();
        // Fifteen commands: ten nudges, one Shift move, two resizes, the bold toggle and the width
        // change, one each.
        QCOMPARE(undo->count(), 15);
        // Undoing back to the bottom of the stack must give the opened document again and clear
        // the window's modified mark.
        while (undo->canUndo())
            undo->undo();
        settle();
        QCOMPARE(w.document()->document(), opened);
        QVERIFY(!w.isWindowModified());
        // Saving the fully undone document must reproduce the original bytes, which ties the undo
        // commands and the writer together.
        QVERIFY(w.save());
        QCOMPARE(readAll(path), original);

        // Redoing everything must restore the edited snapshot; saved, the file differs, and a
        // fresh DesignDocument loading it sees the same document.
        while (undo->canRedo())
            undo->redo();
        QCOMPARE(w.document()->document(), edited);
        QVERIFY(w.save());
        QVERIFY(readAll(path) != original);
        DesignDocument reread;
        QString error;
        QVERIFY2(reread.load(path, &error), qPrintable(error));
        QCOMPARE(reread.document(), edited);
    }

    // A field dropped on a band becomes a text object of that band bound to it.
    void droppedFieldBecomesBoundText()
    {
        const QString path = layoutFile(u"三等分（固定行数）"_s);
        TfrmDesigner w;
        QVERIFY(w.openFile(path));
        // A set window size and zoom fix the geometry from which the drop point is mapped into the
        // viewport.
        w.resize(1200, 800);
        w.show();
        settle();
        DesignerCanvas *canvas = w.canvas();
        canvas->setZoom(1.0);
        const ReportDocument &doc = w.document()->document();
        // bandAreas gives each band of page 0 with its type, container and page rectangle; the
        // Detail band is the drop target.
        const QList<BandArea> areas = bandAreas(doc, 0);
        auto detail = std::find_if(areas.begin(), areas.end(),
                                   [](const BandArea &a) { return a.type == ReportBand::Detail; });
        QVERIFY(detail != areas.end());
        // The target is 50 units right of the band's left edge, halfway down; centerOn scrolls it
        // into view before it is mapped to viewport pixels.
        const QPointF target = detail->rect.topLeft() + QPointF(50, detail->rect.height() / 2);
        canvas->centerOn(target);
        const QPoint at = canvas->mapFromScene(target);

        QMimeData mime;
        // The payload is the qualified field name under the canvas's own MIME type. The enter
        // event must be accepted, as in a real drag, before the drop is sent.
        mime.setData(QString::fromLatin1(DesignerCanvas::kFieldMime), "d.mStudentName");
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas->viewport(), &drop);
        settle();

        // After the drop, the new object is the only selection and sits in the Detail band's
        // container.
        const QList<LayoutObjectRef> sel = canvas->selection();
        QCOMPARE(sel.size(), 1);
        QCOMPARE(sel.first().container, detail->container);
        const ReportObject *o = objectAt(w.document()->document(), sel.first());
        QVERIFY(o);
        QCOMPARE(o->kind, ReportObject::Text);
        QCOMPARE(o->text, u"[d.mStudentName]"_s);
        // The object's rectangle is relative to its band, so adding the band's top-left gives page
        // coordinates; these must lie within 1.0 of the target.
        const QPointF placed = o->rect.topLeft() + detail->rect.topLeft();
        QVERIFY2(QLineF(placed, target).length() < 1.0, "the object lies where it was dropped");
        QVERIFY(o->rect.height() <= detail->rect.height());

        // The field list offers the same field for dragging.
        const QList<QTreeWidgetItem *> items =
            w.fields()->findItems(u"mStudentName"_s, Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(items.size(), 1);
        QCOMPARE(FieldList::fieldOf(items.first()), u"d.mStudentName"_s);
    }

    // The mouse: a drag moves the selected object, a drag on its right handle widens it.
    void mouseMoveAndResize()
    {
        TfrmDesigner w;
        QVERIFY(w.openFile(layoutFile(u"三等分无明细"_s)));
        w.show();
        // Waits until the window is on screen, so mouse events sent to the viewport act on a
        // mapped widget.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        DesignerCanvas *canvas = w.canvas();
        canvas->setZoom(2.0);
        const LayoutObjectRef ref = findNamed(w.document()->document(), u"txtTitle"_s);
        QVERIFY(ref.isValid());
        // Reads the document anew on each call and adds the container's origin, giving the
        // object's page rectangle after each drag.
        const auto pageRect = [&] {
            return objectAt(w.document()->document(), ref)->rect.translated(
                containerOrigin(w.document()->document(), ref.container));
        };
        const QRectF before = pageRect();
        canvas->centerOn(before.center());
        QWidget *vp = canvas->viewport();
        QPoint at = canvas->mapFromScene(before.center());
        // A click at the centre selects the object. Press, two moves and release then drag it 40
        // pixels right: the left edge must move by more than 1 and the size stay.
        QTest::mouseClick(vp, Qt::LeftButton, {}, at);
        QCOMPARE(canvas->selection(), QList<LayoutObjectRef>{ref});
        QTest::mousePress(vp, Qt::LeftButton, {}, at);
        QTest::mouseMove(vp, at + QPoint(20, 0));
        QTest::mouseMove(vp, at + QPoint(40, 0));
        QTest::mouseRelease(vp, Qt::LeftButton, {}, at + QPoint(40, 0));
        settle();
        QVERIFY(pageRect().left() > before.left() + 1);
        QCOMPARE(pageRect().size(), before.size());

        const QRectF moved = pageRect();
        // Pressing at the middle of the right edge grabs the right handle; the same 40-pixel drag
        // keeps the left edge and widens the object by more than 1.
        at = canvas->mapFromScene(QPointF(moved.right(), moved.center().y()));
        QTest::mousePress(vp, Qt::LeftButton, {}, at);
        QTest::mouseMove(vp, at + QPoint(20, 0));
        QTest::mouseMove(vp, at + QPoint(40, 0));
        QTest::mouseRelease(vp, Qt::LeftButton, {}, at + QPoint(40, 0));
        settle();
        QCOMPARE(pageRect().left(), moved.left());
        QVERIFY2(pageRect().width() > moved.width() + 1, qPrintable(QString::number(pageRect().width())));

        // Ctrl+C, Ctrl+V: a copy beside it, selected; Delete removes the copy.
        const qsizetype count = objectList(w.document()->document(), ref.container)->size();
        canvas->setFocus();
        QTest::keyClick(canvas, Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(canvas, Qt::Key_V, Qt::ControlModifier);
        settle();
        QCOMPARE(objectList(w.document()->document(), ref.container)->size(), count + 1);
        const LayoutObjectRef copy = canvas->selection().value(0);
        QCOMPARE(copy.index, int(count));
        QCOMPARE(objectAt(w.document()->document(), copy)->text, u"[s.ReceiptTitle]"_s);
        // Delete acts on the selection, which is the copy, so the count returns to what it was.
        QTest::keyClick(canvas, Qt::Key_Delete);
        settle();
        QCOMPARE(objectList(w.document()->document(), ref.container)->size(), count);
    }

    // Exercises DesignDocument without a window: three 20 by 5 overlay objects with left edges 10,
    // 47 and 100 and tops 5, 23.5 and 50.
    void arrangeCopyPaste()
    {
        DesignDocument d;
        ReportDocument doc;
        doc.pages.append(ReportPage());
        for (double x : {10.0, 47.0, 100.0}) {
            ReportObject o;
            o.rect = QRectF(x, x / 2, 20, 5);
            doc.pages[0].overlay.append(o);
        }
        d.setDocument(doc);
        // A default LayoutContainer addresses page 0's overlay, as the assertions on
        // pages[0].overlay show.
        const LayoutContainer overlay;
        const QList<LayoutObjectRef> all = {{overlay, 0}, {overlay, 1}, {overlay, 2}};
        // AlignTops moves every top to the topmost one, 5.0.
        d.align(all, DesignDocument::AlignTops);
        for (const ReportObject &o : d.document().pages[0].overlay)
            QCOMPARE(o.rect.top(), 5.0);
        // The outer objects stay put. From left 10 to right edge 120 is 110; less three widths of
        // 20 leaves 50, two gaps of 25, so the middle left is 10 + 20 + 25 = 55.
        d.distribute(all, Qt::Horizontal);
        QCOMPARE(d.document().pages[0].overlay[1].rect.left(), 55.0); // gaps of 25 mm
        // Bringing object 0 to the front moves it to the end of the list; the returned ref gives
        // its new index 2, and its left of 10 shows it is the same object.
        const QList<LayoutObjectRef> front = d.bringToFront({{overlay, 0}}, true);
        QCOMPARE(front, (QList<LayoutObjectRef>{{overlay, 2}}));
        QCOMPARE(d.document().pages[0].overlay[2].rect.left(), 10.0);
        // Pasting with offset (2, 2) places the copy of the object at (10, 5) at (12, 7) and
        // appends it as index 3.
        const QList<LayoutObjectRef> pasted = d.paste(overlay, {d.document().pages[0].overlay[2]}, QPointF(2, 2));
        QCOMPARE(pasted.size(), 1);
        QCOMPARE(objectAt(d.document(), pasted.first())->rect.topLeft(), QPointF(12, 7));
        // Deleting indices 0 and 3 from four objects leaves 2.
        d.deleteObjects({{overlay, 0}, {overlay, 3}});
        QCOMPARE(d.document().pages[0].overlay.size(), 2);
        // One command per call: align, distribute, bring to front, paste and delete make five,
        // however many objects each touched.
        QCOMPARE(d.undoStack()->count(), 5);
    }

    // Every built-in layout opens with an item at the place of each object, saves unchanged
    // without edits, and prints the same after being written by this program.
    void builtInLayouts_data()
    {
        // One row per shipped layout, tagged by file name and carrying the name without its
        // extension.
        QTest::addColumn<QString>("name");
        // The data functions run before init(): the layouts as the program ships them.
        for (const QString &file : QDir(u":/seed/Template"_s).entryList({u"*.fr3"_s}))
            QTest::newRow(qPrintable(file)) << file.chopped(4);
    }
    void builtInLayouts()
    {
        QFETCH(QString, name);
        const QString path = layoutFile(name);
        const QByteArray original = readAll(path);
        TfrmDesigner w;
        QVERIFY(w.openFile(path));
        const ReportDocument &doc = w.document()->document();
        // Counts the placed objects of page 0; requiring more than ten keeps the later comparisons
        // from passing on a near-empty layout.
        int objects = 0;
        forEachPlacedObject(doc, 0, [&](const LayoutObjectRef &, const ReportObject &, const QRectF &) {
            ++objects;
        });
        QVERIFY(objects > 10);
        // The canvas holds one scene item per placed object plus one for the page, so a missing or
        // extra item shows as a count mismatch.
        const QList<QGraphicsItem *> items = w.canvas()->scene()->items();
        QCOMPARE(int(items.size()), objects + 1); // and the page
        // Saving without edits must leave the file's bytes unchanged.
        QVERIFY(w.save());
        QCOMPARE(readAll(path), original);

        // Written by this program, the layout prints exactly as before.
        Report first;
        // The layout is rendered with empty data. It is reread from its own written bytes, with
        // the layout's folder passed to readReport, and must be equal, with the same page count
        // and the same first page from renderPage.
        QVERIFY(prepareLayoutPreview(doc, {}, &first));
        ReportDocument rewritten;
        QVERIFY(readReport(writeReport(doc), &rewritten, nullptr, QFileInfo(path).absolutePath()));
        QCOMPARE(rewritten, doc);
        Report second;
        QVERIFY(prepareLayoutPreview(rewritten, {}, &second));
        QCOMPARE(second.pageCount(), first.pageCount());
        QCOMPARE(second.renderPage(0, 60), first.renderPage(0, 60));
    }

    void closingAsksAboutUnsavedChanges()
    {
        const QString path = layoutFile(u"二等分（固定行数）"_s);
        const QByteArray original = readAll(path);
        // Made on the heap so the test can close it, check the file and then delete it itself.
        auto *w = new TfrmDesigner;
        QVERIFY(w->openFile(path));
        w->show();
        // Inserting a rectangle marks the window modified; the title keeps the layout's name.
        w->insertObject(ReportObject::Rect);
        QVERIFY(w->windowTitle().contains(u"二等分（固定行数）"_s));
        QVERIFY(w->isWindowModified());
        // The prompter answers no. The close still goes through, the prompt recorded is a
        // question, and the file keeps its bytes.
        m_fx->prompter.m_answers = {false};
        QVERIFY(w->close());
        QCOMPARE(m_fx->prompter.lastKind(), u"ask"_s);
        QCOMPARE(readAll(path), original);
        delete w;

        TfrmDesigner again;
        QVERIFY(again.openFile(path));
        again.show();
        again.insertObject(ReportObject::Text);
        // With a yes the close saves: the reread overlay has as many objects as the window's
        // document, and the file has changed.
        m_fx->prompter.m_answers = {true};
        QVERIFY(again.close());
        DesignDocument reread;
        QVERIFY(reread.load(path));
        QCOMPARE(reread.document().pages[0].overlay.size() + 0,
                 again.document()->document().pages[0].overlay.size() + 0);
        QVERIFY(readAll(path) != original);
    }

    // An ordinary user may try changes and preview them, but nothing is stored: the save
    // is disabled and refused, and closing asks nothing.
    void onlyAdministratorsSave()
    {
        // Sets the current user to an account with powerUser rights, which the designer treats as
        // read-only.
        currentUser() = {u"clerk"_s, u"王会计"_s, powerUser()};
        const QString path = layoutFile(u"二等分（固定行数）"_s);
        const QByteArray original = readAll(path);
        auto *w = new TfrmDesigner;
        QVERIFY(w->openFile(path));
        w->show();
        // For this user the save action is disabled and the read-only notice is shown.
        QAction *save = w->findChild<QAction *>(u"actSave"_s);
        QVERIFY(save && !save->isEnabled());
        auto *notice = w->findChild<QLabel *>(u"lblReadOnly"_s);
        QVERIFY(notice && notice->isVisible());
        w->insertObject(ReportObject::Rect);
        QVERIFY(w->isWindowModified());
        // Both the Save key sequence and a direct save() are refused; the last message is an error
        // with the fixed text.
        QTest::keySequence(w, QKeySequence::Save);
        QVERIFY(!w->save());
        QCOMPARE(m_fx->prompter.lastKind(), u"error"_s);
        QCOMPARE(m_fx->prompter.last(), u"只有管理员才能修改或删除打印模板！"_s);
        // Clearing the recorded messages lets the close be checked for asking nothing.
        m_fx->prompter.clear();
        QVERIFY(w->close());
        QVERIFY(m_fx->prompter.m_messages.isEmpty());
        QCOMPARE(readAll(path), original);
        delete w;

        // With powerAdmin rights the save action is enabled and the read-only label is not created
        // at all.
        currentUser() = {u"admin"_s, u"系统管理员"_s, powerAdmin()};
        TfrmDesigner admin;
        QVERIFY(admin.openFile(path));
        QVERIFY(admin.findChild<QAction *>(u"actSave"_s)->isEnabled());
        QVERIFY(!admin.findChild<QLabel *>(u"lblReadOnly"_s));
    }

    void brokenLayoutIsRefused()
    {
        // Writes a layout whose page width is not a number and whose page element is left
        // unclosed; openFile must fail and name the file in its error.
        const QString path = m_fx->path(u"broken.fr3"_s);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<report><page width=\"abc\"></report>");
        f.close();
        TfrmDesigner w;
        QVERIFY(!w.openFile(path));
        QCOMPARE(m_fx->prompter.lastKind(), u"error"_s);
        QVERIFY(m_fx->prompter.last().contains(u"broken.fr3"_s));
    }

private:
    std::unique_ptr<AppFixture> m_fx;
};

// QTEST_MAIN supplies main, which creates the application and runs every slot of TestDesigner.
QTEST_MAIN(TestDesigner)
#include "tst_designer.moc"
