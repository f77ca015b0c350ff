#pragma once

#include "layoutgeometry.h"
#include "reportmodel.h"

#include <QByteArray>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUndoStack>

#include <functional>

namespace lirvane {

// A layout being edited: the report engine's document, the file it came from and the
// undo history. Every change goes through edit(), one undo step each, so undoing
// everything gives back the document as it was read, and saving that writes the file's
// own bytes again (untouched formatting included).
class DesignDocument : public QObject
{
    Q_OBJECT

public:
    enum Align { AlignLefts, AlignRights, AlignTops, AlignBottoms, AlignHCenters, AlignVCenters };

    explicit DesignDocument(QObject *parent = nullptr);

    bool load(const QString &path, QString *error = nullptr);
    void setDocument(const ReportDocument &document); // a new, unsaved layout
    // Writes the layout through a temporary file and a rename; an empty path means the
    // file it was loaded from. The history stays; the current state becomes "saved".
    bool save(const QString &path = {}, QString *error = nullptr);

    QString path() const { return m_path; }
    const ReportDocument &document() const { return m_document; }
    QUndoStack *undoStack() { return &m_undo; }
    bool isModified() const { return !m_undo.isClean(); }

    // One undoable change. Edits with the same mergeId that follow each other
    // directly can merge into one step (typing into a property, dragging a spin box).
    void edit(const QString &text, const std::function<void(ReportDocument &)> &change,
              int mergeId = -1);

    // Moves objects by deltaMm; positions are kept to a thousandth of a millimetre.
    void moveObjects(const QList<LayoutObjectRef> &refs, QPointF deltaMm);
    void setObjectRect(const LayoutObjectRef &ref, const QRectF &rect);
    void setObject(const LayoutObjectRef &ref, const ReportObject &object, const QString &text);
    LayoutObjectRef insertObject(const LayoutContainer &container, const ReportObject &object,
                                 const QString &text);
    // A text object showing [source.field], with its top left corner at posMm in the
    // container's coordinates.
    LayoutObjectRef insertField(const LayoutContainer &container, const QString &source,
                                const QString &field, QPointF posMm);
    QList<LayoutObjectRef> paste(const LayoutContainer &container, const QList<ReportObject> &objects,
                                 QPointF offsetMm);
    void deleteObjects(QList<LayoutObjectRef> refs);
    void align(const QList<LayoutObjectRef> &refs, Align how);
    // Spaces the objects evenly between the outermost two, along the orientation.
    void distribute(const QList<LayoutObjectRef> &refs, Qt::Orientation orientation);
    // Moves objects to the end (drawn on top) or the start of their list; returns where
    // they are now.
    QList<LayoutObjectRef> bringToFront(const QList<LayoutObjectRef> &refs, bool front);
    void setBand(const LayoutContainer &container, const ReportBand &band);
    void setPage(int page, const ReportPage &properties);

signals:
    // After every change, undo and redo.
    void changed();

private:
    friend class DocumentCommand;
    void restore(const ReportDocument &document);

    ReportDocument m_document;
    ReportDocument m_saved;    // the document as last read or written
    QByteArray m_savedBytes;   // and the file's bytes then
    QString m_path;
    QUndoStack m_undo;
};

// Millimetres rounded to a thousandth, so that ten steps of 0.1 make exactly 1.
double roundMm(double mm);

} // namespace lirvane
