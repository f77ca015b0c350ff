#pragma once

// Pieces of the layouts built in code (the day close, the payment reminder).

#include "reportmodel.h"

#include <QRectF>
#include <QString>

namespace lirvane::layoutparts {

// One line of text that shrinks to fit its box rather than wrap.
inline ReportObject textObject(const QRectF &rect, const QString &text, double size = 9, bool bold = false,
                               Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    ReportObject o;
    o.kind = ReportObject::Text;
    o.rect = rect;
    o.text = text;
    o.font.size = size;
    o.font.bold = bold;
    o.align = align;
    o.wordWrap = false;
    o.shrinkToFit = true;
    o.padding = 1.5;
    return o;
}

// Brackets in stored texts must not be read as fields of the layout.
inline QString literal(const QString &text)
{
    QString t = text;
    t.replace(u'[', u'［').replace(u']', u'］');
    return t;
}

} // namespace lirvane::layoutparts
