/*
 * Holds a report's layout, its data sources and the pages prepared from both, and sends those
 * pages to a printer, a PDF file or PNG images. load and loadFromData fill m_document. prepare
 * turns the layout and m_sources into PreparedPage display lists in m_pages, and counts runs in
 * m_runs so that each run numbers its pages on its own. addNotePage and stampPages add to that
 * list afterwards. print, exportPdf, renderPage and exportPng all replay m_pages through
 * paintPage, so they need pages prepared first. After PDF output, the text and fonts drawn are
 * gathered so the PDF's text maps can be mended.
 */
#include "report.h"

#include "datafolder.h"
#include "failure.h"
#include "pdffixup.h"
#include "reportpainter.h"
#include "reportxml.h"

#include <QBuffer>

#include <algorithm>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace lirvane {

namespace {

// Dots per inch of the PDF writer. exportPdf also hands kPdfResolution / 25.4 (about 47.24 dots
// per millimetre) to paintPage, so the painter's scale matches the writer's device.
constexpr int kPdfResolution = 1200;

// What the pages draw as text, and in which fonts: how the PDF's text maps are mended.
QString drawnText(const QList<PreparedPage> &pages, QList<QFont> *fonts)
{
    // The returned text always holds a space, even when no page draws one.
    QString text = u" "_s;
    QList<ReportFont> seen;
    // Fonts are compared with the size fixed at 9 and underline off, so a face used at several
    // sizes or underlined is listed once. Each new one is converted through reportFont and
    // appended to *fonts, which must not be null.
    auto addFont = [&](ReportFont f) {
        f.size = 9;
        f.underline = false;
        if (!seen.contains(f)) {
            seen.append(f);
            fonts->append(reportFont(f));
        }
    };
    for (const PreparedPage &page : pages) {
        for (const PreparedItem &item : page.items) {
            // A blank item has its text skipped by paintItem, so that text never reaches the PDF
            // and is left out here too. Stamps added by stampPages are text items and are
            // included.
            if (item.object.kind != ReportObject::Text || item.blank)
                continue;
            text += item.object.text;
            addFont(item.object.font);
        }
    }
    // Characters a layout's font lacks come from the fallback.
    addFont(ReportFont());
    // The bold default face is listed as well as the regular one, even when no item asks for
    // either.
    ReportFont bold;
    bold.bold = true;
    addFont(bold);
    return text;
}

} // namespace

// The print offset is left as it is.
void Report::clear()
{
    m_document = ReportDocument();
    m_sources.clear();
    m_pages.clear();
    m_runs = 0;
    m_copies = 1;
}

bool Report::load(const QString &path, QString *error)
{
    // The layout is emptied before anything is read, so every failure below leaves an empty layout
    // rather than the previous one.
    m_document = ReportDocument();
    QFile file(path);
    if (!file.exists())
        return fail(error, u"找不到打印模板文件：%1"_s.arg(QDir::toNativeSeparators(path)));
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, u"无法读取打印模板文件：%1（%2）"_s.arg(QDir::toNativeSeparators(path),
                                                                  file.errorString()));
    QString why;
    // The layout's folder is passed on as the base for relative picture file names.
    if (!loadFromData(file.readAll(), &why, QFileInfo(path).absolutePath()))
        return fail(error, u"%1：%2"_s.arg(QDir::toNativeSeparators(path), why));
    return true;
}

bool Report::loadFromData(const QByteArray &xml, QString *error, const QString &baseDir)
{
    // Unlike load, the current layout is not emptied here first.
    return readReport(xml, &m_document, error, baseDir);
}

bool Report::save(const QString &path, QString *error) const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit. A failed open,
    // a short write or a failed commit therefore leaves the old file in place.
    QSaveFile file(path);
    const QByteArray xml = writeReport(m_document);
    if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size() || !file.commit())
        return fail(error, u"无法保存打印模板：%1（%2）"_s.arg(QDir::toNativeSeparators(path),
                                                             file.errorString()));
    return true;
}

void Report::addDataSource(const DataSource &source)
{
    // A replaced source keeps its place in the list, and a new name goes to the end.
    for (DataSource &s : m_sources) {
        if (s.name().compare(source.name(), Qt::CaseInsensitive) == 0) {
            s = source;
            return;
        }
    }
    m_sources.append(source);
}

bool Report::loadPicture(const QString &objectName, const QString &file)
{
    // Only the first object with that name is changed when several share it.
    ReportObject *o = findObject(objectName);
    if (!o || o->kind != ReportObject::Picture)
        return false;
    QImage image;
    if (!image.load(file))
        return false;
    o->image = image;
    return true;
}

bool Report::setPicture(const QString &objectName, const QImage &image)
{
    ReportObject *o = findObject(objectName);
    if (!o || o->kind != ReportObject::Picture)
        return false;
    o->image = image;
    return true;
}

bool Report::setText(const QString &objectName, const QString &text)
{
    ReportObject *o = findObject(objectName);
    // QR code objects also take text, since their content comes from it.
    if (!o || (o->kind != ReportObject::Text && o->kind != ReportObject::QrCode))
        return false;
    o->text = text;
    return true;
}

void Report::setOrientation(QPageLayout::Orientation orientation)
{
    // Each page swaps its width and height only when its orientation actually changes.
    for (ReportPage &p : m_document.pages)
        p.setOrientation(orientation);
}

bool Report::prepare(bool append, QString *error)
{
    // Replacing starts again at run 0, so the first run after a replace numbers its pages from 1.
    if (!append) {
        m_pages.clear();
        m_runs = 0;
    }
    QString why;
    // m_runs is the index of the run being prepared. For example, prepare() prepares run 0 and
    // leaves m_runs at 1; prepare(true) then prepares run 1 and leaves it at 2.
    const QList<PreparedPage> pages = preparePages(m_document, m_sources, m_runs, &why);
    // An error shows as a non-empty message, not as an empty result. On error nothing is appended
    // and m_runs stays unchanged.
    if (!why.isEmpty())
        return fail(error, why);
    // A layout that yields no pages does not count as a run.
    if (pages.isEmpty())
        return true;
    m_pages += pages;
    ++m_runs;
    return true;
}

void Report::addNotePage(const QString &text)
{
    // A note page takes the current run index and counts as a run of its own.
    m_pages.append(notePage(text, m_runs));
    ++m_runs;
}

namespace {

// The regions of a page that hold one copy-part each. A page with several part labels
// (mmLian1..3, as the A4 form of three parts has) is cut between neighbouring labels,
// across the direction in which they lie; any other page is one region.
QList<QRectF> partRegions(const PreparedPage &page)
{
    const QRectF whole(QPointF(0, 0), page.size);
    QList<QRectF> labels;
    for (const PreparedItem &item : page.items) {
        const QString &name = item.object.name;
        // This matches exactly seven characters beginning with mmLian in any letter case, such as
        // mmLian1 or MMLIAN3.
        if (name.size() == 7 && name.startsWith(u"mmLian"_s, Qt::CaseInsensitive))
            labels.append(item.object.rect);
    }
    // With fewer than two labels, the page is a single region covering all of it.
    if (labels.size() < 2)
        return {whole};
    double minX = whole.right(), maxX = 0, minY = whole.bottom(), maxY = 0;
    for (const QRectF &r : labels) {
        minX = qMin(minX, r.center().x());
        maxX = qMax(maxX, r.center().x());
        minY = qMin(minY, r.center().y());
        maxY = qMax(maxY, r.center().y());
    }
    // The labels count as stacked when their centres spread at least as far vertically as
    // horizontally; a tie counts as stacked.
    const bool stacked = maxY - minY >= maxX - minX;
    std::sort(labels.begin(), labels.end(), [stacked](const QRectF &a, const QRectF &b) {
        return stacked ? a.center().y() < b.center().y() : a.center().x() < b.center().x();
    });
    QList<QRectF> regions;
    double from = 0;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        // Each cut lies halfway between one label's far edge and the next label's near edge, and
        // the last region runs to the page's end. For example, on a 297 mm tall page with labels
        // at y 10–20, 110–120 and 210–220, the cuts fall at 65 and 165, giving regions 0–65,
        // 65–165 and 165–297.
        const double to = i + 1 < labels.size()
                              ? (stacked ? (labels.at(i).bottom() + labels.at(i + 1).top()) / 2
                                         : (labels.at(i).right() + labels.at(i + 1).left()) / 2)
                              : (stacked ? whole.height() : whole.width());
        // When labels overlap, a region would have no size and is skipped. from never moves
        // backwards.
        if (to > from)
            regions.append(stacked ? QRectF(0, from, whole.width(), to - from) : QRectF(from, 0, to - from, whole.height()));
        from = qMax(from, to);
    }
    return regions.isEmpty() ? QList<QRectF>{whole} : regions;
}

} // namespace

void Report::stampPages(const QString &text)
{
    for (PreparedPage &page : m_pages) {
        // Parts are torn apart, so each carries its own mark.
        for (const QRectF &region : partRegions(page)) {
            // Characters about 40% of the region's shorter side, centred; the box leaves room
            // for the font's line height.
            const double glyph = qMin(region.width(), region.height()) * 0.4;
            // For example, a region of 210 × 99 mm gives a glyph of 39.6 mm, a box 71.28 mm tall
            // and, for two characters, 118.8 mm wide.
            const double height = glyph * 1.8;
            const double width = glyph * (text.size() + 1);
            PreparedItem stamp;
            stamp.object.kind = ReportObject::Text;
            stamp.object.name = u"VoidStamp"_s;
            stamp.object.rect = QRectF(region.center().x() - width / 2, region.center().y() - height / 2, width, height);
            stamp.object.text = text;
            // This converts millimetres to points: 39.6 mm is about 112.3 pt.
            stamp.object.font.size = glyph * 72.0 / 25.4;
            stamp.object.font.bold = true;
            stamp.object.align = Qt::AlignCenter;
            // An alpha of 110 out of 255 lets the contents show through.
            stamp.object.color = QColor(220, 0, 0, 110);
            stamp.object.wordWrap = false;
            stamp.object.frame = ReportFrame();
            // paintPage turns the item −30 degrees about its own centre.
            stamp.rotation = -30;
            // Items are painted in list order, so the stamp, appended last, lies over the page.
            // Only the pages prepared so far are stamped.
            page.items.append(stamp);
        }
    }
}

bool Report::print(QPrinter *printer, QString *error) const
{
    if (m_pages.isEmpty())
        return fail(error, u"没有可打印的页面。"_s);
    printer->setFullPage(true);
    // Where the printer supports copies, they are its collated copy count. Otherwise the whole
    // page list is sent m_copies times.
    const bool printerCopies = printer->supportsMultipleCopies();
    printer->setCopyCount(printerCopies ? m_copies : 1);
    if (printerCopies)
        printer->setCollateCopies(true);
    const int rounds = printerCopies ? 1 : m_copies;

    // The first page's layout must be set before begin, which opens the first page. Later pages
    // set their layout before newPage.
    printer->setPageLayout(m_pages.first().pageLayout());
    const QString pdfFile = printer->outputFormat() == QPrinter::PdfFormat ? printer->outputFileName() : QString();
    // Whether the PDF file existed is checked before painting, so the owner restriction below is
    // applied only to a file this print created.
    const bool pdfIsNew = !pdfFile.isEmpty() && !QFileInfo::exists(pdfFile);
    QPainter painter;
    if (!painter.begin(printer))
        return fail(error, u"无法开始打印：打印机“%1”不可用。"_s.arg(printer->printerName()));
    bool first = true;
    for (int round = 0; round < rounds; ++round) {
        for (const PreparedPage &page : m_pages) {
            if (!first) {
                printer->setPageLayout(page.pageLayout());
                if (!printer->newPage()) {
                    painter.end();
                    return fail(error, u"打印中断：无法开始新的一页。"_s);
                }
            }
            first = false;
            // Dots per millimetre come from the printer's own resolution.
            paintPage(painter, page, printer->resolution() / 25.4, m_offset);
        }
    }
    if (!painter.end())
        return fail(error, u"打印未能完成。"_s);
    if (pdfIsNew)
        DataFolder::restrictToOwner(pdfFile);
    // The text maps can be mended only after painter.end(), once the file is complete.
    if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty()) {
        QList<QFont> fonts;
        const QString text = drawnText(m_pages, &fonts);
        fixPdfTextMapsInFile(printer->outputFileName(), text, fonts);
    }
    return true;
}

bool Report::exportPdf(const QString &path, QString *error) const
{
    if (m_pages.isEmpty())
        return fail(error, u"没有可输出的页面。"_s);
    QByteArray bytes;
    {
        // The PDF is built in memory so its text maps can be mended before anything is written.
        // The writer and buffer go out of scope when the block ends.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(kPdfResolution);
        writer.setCreator(u"Lirvane"_s);
        writer.setTitle(m_document.name);
        writer.setPageLayout(m_pages.first().pageLayout());
        QPainter painter;
        if (!painter.begin(&writer))
            return fail(error, u"无法生成 PDF。"_s);
        bool first = true;
        // Unlike print, each page is written once, whatever m_copies is.
        for (const PreparedPage &page : m_pages) {
            if (!first) {
                writer.setPageLayout(page.pageLayout());
                writer.newPage();
            }
            first = false;
            paintPage(painter, page, kPdfResolution / 25.4, m_offset);
        }
        painter.end();
    }
    QList<QFont> fonts;
    const QString text = drawnText(m_pages, &fonts);
    bytes = fixPdfTextMaps(bytes, text, fonts);
    QSaveFile file(path);
    const bool opened = file.open(QIODevice::WriteOnly);
    if (opened)
        DataFolder::restrictNewFileToOwner(file, path);
    if (!opened || file.write(bytes) != bytes.size() || !file.commit())
        return fail(error, u"无法写入 PDF 文件：%1（%2）"_s.arg(QDir::toNativeSeparators(path),
                                                              file.errorString()));
    return true;
}

QImage Report::renderPage(int index, double dpi, bool withOffset) const
{
    // An index out of range or a dpi of zero or less gives a null image.
    if (index < 0 || index >= m_pages.size() || dpi <= 0)
        return QImage();
    const PreparedPage &page = m_pages.at(index);
    const double dotsPerMm = dpi / 25.4;
    // For example, A4 at 150 dpi gives about 5.906 dots per millimetre, so the image is 1240 ×
    // 1754. Each side is at least 1.
    QImage image(qMax(1, qRound(page.size.width() * dotsPerMm)),
                 qMax(1, qRound(page.size.height() * dotsPerMm)), QImage::Format_RGB32);
    // The resolution is stored as dots per metre, about 5906 at 150 dpi, so a saved PNG carries
    // it.
    image.setDotsPerMeterX(qRound(dotsPerMm * 1000));
    image.setDotsPerMeterY(qRound(dotsPerMm * 1000));
    image.fill(Qt::white);
    QPainter painter(&image);
    paintPage(painter, page, dotsPerMm, withOffset ? m_offset : QPointF());
    painter.end();
    return image;
}

bool Report::exportPng(const QString &dir, const QString &baseName, double dpi, QStringList *files,
                       QString *error) const
{
    if (!QDir().mkpath(dir))
        return fail(error, u"无法创建文件夹：%1"_s.arg(QDir::toNativeSeparators(dir)));
    QStringList written;
    for (int i = 0; i < m_pages.size(); ++i) {
        // Files are numbered from 1, for example receipt-1.png and receipt-2.png.
        const QString path = QDir(dir).filePath(u"%1-%2.png"_s.arg(baseName).arg(i + 1));
        QSaveFile file(path);
        const bool opened = file.open(QIODevice::WriteOnly);
        if (opened)
            DataFolder::restrictNewFileToOwner(file, path);
        // On a failure, the files already written stay on disk and *files is not set.
        if (!opened || !renderPage(i, dpi).save(&file, "PNG") || !file.commit())
            return fail(error, u"无法写入图片文件：%1"_s.arg(QDir::toNativeSeparators(path)));
        written.append(path);
    }
    if (files)
        *files = written;
    return true;
}

} // namespace lirvane
