/*
 * Holds the layout being edited, the document and file bytes as last read or written, and an undo
 * stack whose steps store whole copies of the document before and after. Each editing method wraps
 * its change in a lambda and hands it to edit(), which runs it on a copy, drops it if nothing
 * changed, and pushes a DocumentCommand. Pushing runs the command's redo(), which goes through
 * restore() to replace the document and emit changed(). load() and setDocument() reset the
 * history, and save() writes the last-read bytes again when the document still equals the saved
 * one. Stored positions and sizes pass through roundMm.
 */
#include "designdocument.h"

#include "reportxml.h"
#include "uitext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUndoCommand>

#include <algorithm>
#include <cmath>
#include <map>

using namespace Qt::StringLiterals;

namespace lirvane {

double roundMm(double mm)
{
    // Scales to thousandths, rounds half away from zero and scales back. For example, 0.1 + 0.2 is
    // 0.30000000000000004; times 1000 that is just over 300, which rounds to 300, giving 0.3.
    return std::round(mm * 1000.0) / 1000.0;
}

// Each step keeps the whole document before and after; the lists inside are shared
// until changed, so a step costs little more than the objects it touched.
class DocumentCommand : public QUndoCommand
{
public:
    // The two snapshots are moved in, and mergeId becomes id().
    DocumentCommand(DesignDocument *owner, const QString &text, ReportDocument before,
                    ReportDocument after, int mergeId)
        : QUndoCommand(text), m_owner(owner), m_before(std::move(before)),
          m_after(std::move(after)), m_id(mergeId)
    {
    }

    // Both directions replace the document with a snapshot through restore(), so changed() fires
    // on undo and redo alike.
    void undo() override { m_owner->restore(m_before); }
    void redo() override { m_owner->restore(m_after); }
    // QUndoStack merges only commands whose id is not -1 and equals the previous one's, so the
    // default mergeId of -1 never merges.
    int id() const override { return m_id; }
    // Keeps this step's before and takes the newer step's after, so a run of merged edits undoes
    // in one go. The cast relies on the stack calling this only with a command of the same id.
    bool mergeWith(const QUndoCommand *other) override
    {
        const auto *next = static_cast<const DocumentCommand *>(other);
        m_after = next->m_after;
        // Edits that end where they began, such as typing a value and then typing the old one
        // back, leave an obsolete step, which the stack discards.
        if (m_after == m_before)
            setObsolete(true);
        return true;
    }

private:
    // Not owned. The command lives in the owner's own undo stack, so the owner outlives it.
    DesignDocument *m_owner;
    ReportDocument m_before;
    ReportDocument m_after;
    int m_id;
};

namespace {

QRectF roundRect(const QRectF &r)
{
    // Each field is rounded on its own, so a negative width or height, as in a line drawn right to
    // left, keeps its sign.
    return QRectF(roundMm(r.x()), roundMm(r.y()), roundMm(r.width()), roundMm(r.height()));
}

// The refs grouped by their list, indices in ascending order.
std::map<std::tuple<int, int, int, int>, QList<int>> byContainer(const QList<LayoutObjectRef> &refs)
{
    // Keyed by page, band, subreport and subBand in that order; std::map sorts the keys
    // lexicographically.
    std::map<std::tuple<int, int, int, int>, QList<int>> groups;
    for (const LayoutObjectRef &r : refs) {
        const LayoutContainer &c = r.container;
        // operator[] creates an empty list the first time a container is seen.
        QList<int> &list = groups[{c.page, c.band, c.subreport, c.subBand}];
        // Duplicate refs are dropped, so no index is removed or moved twice.
        if (!list.contains(r.index))
            list.append(r.index);
    }
    for (auto &[key, list] : groups)
        std::sort(list.begin(), list.end());
    return groups;
}

LayoutContainer containerOf(const std::tuple<int, int, int, int> &key)
{
    // Unpacks a key in the same field order that byContainer packed it.
    return {std::get<0>(key), std::get<1>(key), std::get<2>(key), std::get<3>(key)};
}

} // namespace

DesignDocument::DesignDocument(QObject *parent) : QObject(parent) {}

bool DesignDocument::load(const QString &path, QString *error)
{
    QFile file(path);
    // On any failure the current document, path and history stay as they were.
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = u"无法读取打印模板文件：%1（%2）"_s.arg(QDir::toNativeSeparators(path),
                                                           file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    ReportDocument doc;
    QString why;
    // The reader also gets the absolute directory of the file.
    if (!readReport(bytes, &doc, &why, QFileInfo(path).absolutePath())) {
        if (error)
            *error = u"%1：%2"_s.arg(QDir::toNativeSeparators(path), why);
        return false;
    }
    // The saved state and path are set before restore(), so anything reacting to changed() already
    // sees them. The restore itself is not an undo step.
    m_path = path;
    m_savedBytes = bytes;
    m_saved = doc;
    m_undo.clear();
    restore(doc);
    return true;
}

void DesignDocument::setDocument(const ReportDocument &document)
{
    // With no path and no saved bytes, save() needs an explicit path and always writes freshly
    // generated bytes. The emptied history counts as clean, so the new layout does not read as
    // modified.
    m_path.clear();
    m_savedBytes.clear();
    m_saved = ReportDocument();
    m_undo.clear();
    restore(document);
}

bool DesignDocument::save(const QString &path, QString *error)
{
    // An empty path falls back to the loaded file. If there is none either, the call fails.
    const QString target = path.isEmpty() ? m_path : path;
    if (target.isEmpty()) {
        if (error)
            *error = u"没有指定保存的文件"_s;
        return false;
    }
    // An unchanged layout keeps its file exactly as it was.
    const QByteArray bytes = (!m_savedBytes.isEmpty() && m_document == m_saved)
        ? m_savedBytes
        : writeReport(m_document);
    QSaveFile file(target);
    // QSaveFile writes to a temporary file and renames it only on commit(). A failed open, a short
    // write or a failed commit leaves the target untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = u"无法保存打印模板：%1（%2）"_s.arg(QDir::toNativeSeparators(target),
                                                       file.errorString());
        return false;
    }
    m_path = target;
    m_saved = m_document;
    m_savedBytes = bytes;
    // Marks this point in the history as clean, so undoing or redoing away from it makes
    // isModified() true again.
    m_undo.setClean();
    return true;
}

void DesignDocument::restore(const ReportDocument &document)
{
    // Every load, edit, undo and redo ends here, so changed() is the one signal views need.
    m_document = document;
    emit changed();
}

void DesignDocument::edit(const QString &text, const std::function<void(ReportDocument &)> &change,
                          int mergeId)
{
    // The change works on a copy, so a change that turns out empty never touches the document.
    ReportDocument after = m_document;
    change(after);
    // Nothing is pushed when the copy is equal, for example when every ref fails to resolve. No
    // empty undo steps appear.
    if (after == m_document)
        return;
    // The step is named in the undo and redo entries, so in the interface language.
    m_undo.push(new DocumentCommand(this, uiText(text), m_document, std::move(after), mergeId));
}

void DesignDocument::moveObjects(const QList<LayoutObjectRef> &refs, QPointF delta)
{
    if (refs.isEmpty() || delta.isNull())
        return;
    // Refs that no longer resolve are skipped. Because results are rounded, ten moves of 0.1 from
    // x = 10 end at exactly 11.
    edit(u"移动"_s, [&](ReportDocument &doc) {
        for (const LayoutObjectRef &r : refs)
            if (ReportObject *o = objectAt(doc, r))
                o->rect = roundRect(o->rect.translated(delta));
    });
}

void DesignDocument::setObjectRect(const LayoutObjectRef &ref, const QRectF &rect)
{
    // The rect is in the container's coordinates, not the page's.
    edit(u"改变大小"_s, [&](ReportDocument &doc) {
        if (ReportObject *o = objectAt(doc, ref))
            o->rect = roundRect(rect);
    });
}

void DesignDocument::setObject(const LayoutObjectRef &ref, const ReportObject &object,
                               const QString &text)
{
    edit(text, [&](ReportDocument &doc) {
        // The whole object is replaced, its rect included, and that rect is then rounded.
        if (ReportObject *o = objectAt(doc, ref)) {
            *o = object;
            o->rect = roundRect(o->rect);
        }
    });
}

LayoutObjectRef DesignDocument::insertObject(const LayoutContainer &container,
                                             const ReportObject &object, const QString &text)
{
    // Stays default-constructed when the container cannot be found, and callers check isValid() on
    // it.
    LayoutObjectRef ref;
    edit(text, [&](ReportDocument &doc) {
        if (QList<ReportObject> *list = objectList(doc, container)) {
            ReportObject o = object;
            o.rect = roundRect(o.rect);
            // Appended last, so the new object is drawn above the others in its list.
            list->append(o);
            ref = {container, int(list->size()) - 1};
        }
    });
    return ref;
}

LayoutObjectRef DesignDocument::insertField(const LayoutContainer &container, const QString &source,
                                            const QString &field, QPointF pos)
{
    ReportObject o;
    o.kind = ReportObject::Text;
    o.text = u"[%1.%2]"_s.arg(source, field);
    o.wordWrap = false;
    o.shrinkToFit = true;
    // 6 mm high unless the band is shorter. A 4.5 mm band gives 4.5, while a band of height 0 or
    // no band at all keeps 6.
    double height = 6;
    if (const ReportBand *b = bandAt(m_document, container); b && b->height > 0)
        height = qMin(height, b->height);
    o.rect = QRectF(pos, QSizeF(30, height));
    return insertObject(container, o, uiText(u"插入字段 %1.%2"_s).arg(source, field));
}

QList<LayoutObjectRef> DesignDocument::paste(const LayoutContainer &container,
                                             const QList<ReportObject> &objects, QPointF offset)
{
    QList<LayoutObjectRef> refs;
    edit(u"粘贴"_s, [&](ReportDocument &doc) {
        QList<ReportObject> *list = objectList(doc, container);
        if (!list)
            return;
        // Each copy is shifted by the offset. Skipped subreports mean refs can be shorter than
        // objects.
        for (ReportObject o : objects) {
            // A subreport cannot hold another one.
            if (o.kind == ReportObject::Subreport && container.subreport >= 0)
                continue;
            o.rect = roundRect(o.rect.translated(offset));
            list->append(o);
            refs.append({container, int(list->size()) - 1});
        }
    });
    return refs;
}

void DesignDocument::deleteObjects(QList<LayoutObjectRef> refs)
{
    if (refs.isEmpty())
        return;
    edit(u"删除"_s, [&](ReportDocument &doc) {
        // Objects inside a subreport go before the subreport itself might.
        auto groups = byContainer(refs);
        // Reverse key order handles containers from last to first.
        for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
            QList<ReportObject> *list = objectList(doc, containerOf(it->first));
            if (!list)
                continue;
            // Removing from the highest index down keeps the lower indices valid. With 2 and 5
            // selected, 5 goes first and 2 still names the same object.
            for (auto i = it->second.rbegin(); i != it->second.rend(); ++i)
                if (*i >= 0 && *i < list->size())
                    list->removeAt(*i);
        }
    });
}

void DesignDocument::align(const QList<LayoutObjectRef> &refs, Align how)
{
    // If any ref fails to resolve, nothing is aligned and no step is pushed.
    if (refs.size() < 2)
        return;
    // Page rectangles, the first selected object being the anchor.
    QList<QRectF> rects;
    for (const LayoutObjectRef &r : refs) {
        const ReportObject *o = objectAt(m_document, r);
        if (!o)
            return;
        // Rects are moved into page coordinates so that objects in different bands line up on the
        // page. They are normalised so a reversed line is compared by its box.
        rects.append(o->rect.translated(containerOrigin(m_document, r.container)).normalized());
    }
    const QRectF anchor = rects.first();
    edit(u"对齐"_s, [&](ReportDocument &doc) {
        for (int i = 1; i < refs.size(); ++i) {
            const QRectF &r = rects[i];
            QPointF d;
            switch (how) {
            case AlignLefts:
                // For example, anchor left 20 and other left 35 give d.x = -15. The same delta
                // then shifts the stored, container-relative rect.
                d.setX(anchor.left() - r.left());
                break;
            case AlignRights:
                d.setX(anchor.right() - r.right());
                break;
            case AlignTops:
                d.setY(anchor.top() - r.top());
                break;
            case AlignBottoms:
                d.setY(anchor.bottom() - r.bottom());
                break;
            case AlignHCenters:
                d.setX(anchor.center().x() - r.center().x());
                break;
            case AlignVCenters:
                d.setY(anchor.center().y() - r.center().y());
                break;
            }
            if (ReportObject *o = objectAt(doc, refs[i]))
                o->rect = roundRect(o->rect.translated(d));
        }
    });
}

void DesignDocument::distribute(const QList<LayoutObjectRef> &refs, Qt::Orientation orientation)
{
    // With fewer than three objects there is nothing between the outermost two.
    if (refs.size() < 3)
        return;
    struct Item
    {
        LayoutObjectRef ref;
        QRectF rect;
    };
    QList<Item> items;
    for (const LayoutObjectRef &r : refs) {
        const ReportObject *o = objectAt(m_document, r);
        if (!o)
            return;
        items.append({r, o->rect.translated(containerOrigin(m_document, r.container)).normalized()});
    }
    const bool h = orientation == Qt::Horizontal;
    // Objects are ordered by their leading edge, and the first and last keep their places.
    std::sort(items.begin(), items.end(), [h](const Item &a, const Item &b) {
        return h ? a.rect.left() < b.rect.left() : a.rect.top() < b.rect.top();
    });
    double used = 0;
    for (const Item &i : items)
        used += h ? i.rect.width() : i.rect.height();
    const double start = h ? items.first().rect.left() : items.first().rect.top();
    const double end = h ? items.last().rect.right() : items.last().rect.bottom();
    // Example: lefts 0, 15, 40 with widths 10, 10, 20 give used 40, start 0, end 60 and gap 10.
    // The objects then land at 0, 20 and 40, so only the second moves, by +5. Overlapping objects
    // can give a negative gap.
    const double gap = (end - start - used) / double(items.size() - 1);
    edit(u"均匀分布"_s, [&](ReportDocument &doc) {
        double pos = start;
        for (const Item &i : items) {
            const double d = pos - (h ? i.rect.left() : i.rect.top());
            if (ReportObject *o = objectAt(doc, i.ref))
                o->rect = roundRect(o->rect.translated(h ? QPointF(d, 0) : QPointF(0, d)));
            pos += (h ? i.rect.width() : i.rect.height()) + gap;
        }
    });
}

QList<LayoutObjectRef> DesignDocument::bringToFront(const QList<LayoutObjectRef> &refs, bool front)
{
    QList<LayoutObjectRef> moved;
    edit(front ? u"置于顶层"_s : u"置于底层"_s, [&](ReportDocument &doc) {
        for (const auto &[key, indices] : byContainer(refs)) {
            const LayoutContainer c = containerOf(key);
            QList<ReportObject> *list = objectList(doc, c);
            if (!list)
                continue;
            // Splits the list while keeping the relative order within each part.
            QList<ReportObject> picked, rest;
            for (int i = 0; i < list->size(); ++i)
                (indices.contains(i) ? picked : rest).append((*list)[i]);
            *list = front ? rest + picked : picked + rest;
            // Example: in a list of five with 1 and 3 picked, front gives 0, 2, 4, 1, 3, and the
            // moved refs are 3 and 4.
            const int first = front ? int(rest.size()) : 0;
            // moved is filled even when the order did not change and edit() therefore pushes
            // nothing.
            for (int k = 0; k < picked.size(); ++k)
                moved.append({c, first + k});
        }
    });
    return moved;
}

void DesignDocument::setBand(const LayoutContainer &container, const ReportBand &band)
{
    edit(u"修改数据带"_s, [&](ReportDocument &doc) {
        ReportBand *target = bandAt(doc, container);
        if (!target)
            return;
        // Height is kept at zero or above and rounded, rows at zero or above. Other fields of the
        // band are left as they were.
        target->height = roundMm(qMax(0.0, band.height));
        target->dataSource = band.dataSource;
        target->rows = qMax(0, band.rows);
    });
}

void DesignDocument::setPage(int page, const ReportPage &properties)
{
    edit(u"修改页面"_s, [&](ReportDocument &doc) {
        // A page outside the list leaves the copy equal, so no step is pushed.
        if (page < 0 || page >= doc.pages.size())
            return;
        ReportPage &p = doc.pages[page];
        p.width = roundMm(properties.width);
        p.height = roundMm(properties.height);
        p.orientation = properties.orientation;
        // Width and height are rounded; the margins are copied as given.
        p.margins = properties.margins;
    });
}

} // namespace lirvane
