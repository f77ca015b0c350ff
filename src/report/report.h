#pragma once

#include "datasource.h"
#include "reportmodel.h"
#include "reportprepare.h"

#include <QImage>
#include <QList>
#include <QPageLayout>
#include <QPointF>
#include <QString>
#include <QStringList>

class QPrinter;

namespace lirvane {

// A report: a layout loaded from a .fr3 file, the data sources it is filled from, and the
// pages prepared from both. Pages are prepared once into a display list in millimetres;
// preview, printing, PDF and images all replay that list.
//
//   Report r;
//   r.load(path);                    // a broken file: message, empty report
//   r.addDataSource(DataSource::fromQuery(u"d"_s, query));
//   r.setText(u"mmLian1"_s, u"① 存根联"_s);
//   r.prepare();                     // first run
//   r.setText(u"mmLian1"_s, u"② 客户联"_s);
//   r.prepare(true);                 // second run, appended, numbered from 1 again
//   r.exportPdf(out);
class Report
{
public:
    // Forgets the layout, the data sources and the prepared pages; copies go back to 1.
    void clear();

    // Reads a layout file. A missing or broken file leaves the layout empty and says why
    // in *error (the file name and, for a broken file, the line and the fault).
    bool load(const QString &path, QString *error = nullptr);
    bool loadFromData(const QByteArray &xml, QString *error = nullptr, const QString &baseDir = {});
    // Writes the layout through a temporary file, so a failed save leaves the old file.
    bool save(const QString &path, QString *error = nullptr) const;

    ReportDocument &document() { return m_document; }
    const ReportDocument &document() const { return m_document; }
    void setDocument(const ReportDocument &document) { m_document = document; }

    void clearDataSources() { m_sources.clear(); }
    // Adds a source; one of the same name (letter case ignored) is replaced.
    void addDataSource(const DataSource &source);
    const QList<DataSource> &dataSources() const { return m_sources; }

    // The first object of the layout with that name, or nullptr.
    ReportObject *findObject(const QString &name) { return m_document.findObject(name); }
    // Puts the picture file into a picture object. False, and the object unchanged, when
    // there is no such picture object or the file is not a readable picture.
    bool loadPicture(const QString &objectName, const QString &file);
    bool setPicture(const QString &objectName, const QImage &image);
    // Replaces a text object's text (expressions in it are still evaluated). False when
    // there is no such text object.
    bool setText(const QString &objectName, const QString &text);
    // Turns every page of the layout to the orientation.
    void setOrientation(QPageLayout::Orientation orientation);

    // Prepares the layout with the current data sources and objects. Replacing forgets
    // the pages prepared before; appending adds a run after them with its own page
    // numbers. An empty layout prepares no pages. A layout that cannot be laid out adds
    // no pages and gives false with *error naming the band at fault.
    bool prepare(bool append = false, QString *error = nullptr);
    // Appends a run of one page that only shows the note (for a layout that is missing).
    void addNotePage(const QString &text);
    // Draws `text` large and diagonally across every prepared page (across each copy-part of
    // a page that holds several, found by their labels mmLian1..3), over its contents, in
    // translucent red (the "作废" of a void receipt). Part of the pages' text, so a PDF
    // holds it.
    void stampPages(const QString &text);
    const QList<PreparedPage> &pages() const { return m_pages; }
    int pageCount() const { return int(m_pages.size()); }
    int runCount() const { return m_runs; }

    // How many times print() puts the prepared pages on paper (at least 1).
    void setCopies(int copies) { m_copies = qMax(1, copies); }
    int copies() const { return m_copies; }
    // Moves printed and PDF output by this many millimetres (right and down).
    void setPrintOffset(QPointF millimetres) { m_offset = millimetres; }
    QPointF printOffset() const { return m_offset; }

    // Prints the prepared pages, each page on a paper of its own size. Copies go to the
    // printer's own copy count where it supports one, otherwise the pages are sent that
    // many times (collated); never both. False with *error when nothing can be printed.
    bool print(QPrinter *printer, QString *error = nullptr) const;
    // Writes the prepared pages once each, with the printer offset, fonts embedded.
    bool exportPdf(const QString &path, QString *error = nullptr) const;
    // A page as an image on white, without the printer offset unless asked.
    QImage renderPage(int index, double dpi = 150, bool withOffset = false) const;
    // Writes every page as <dir>/<baseName>-<n>.png (n from 1); the files in *files.
    bool exportPng(const QString &dir, const QString &baseName, double dpi = 150,
                   QStringList *files = nullptr, QString *error = nullptr) const;

private:
    ReportDocument m_document;
    QList<DataSource> m_sources;
    QList<PreparedPage> m_pages;
    int m_runs = 0;
    int m_copies = 1;
    QPointF m_offset;
};

} // namespace lirvane
