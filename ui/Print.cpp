/*
 * Draws a picture or a document that its owner paints onto a paged device: the printer chosen in
 * the dialog or, while a responder is set, a PDF file. The public print calls wrap their drawing
 * in a function and hand it to PrintPages, which chooses the device, applies the shared page
 * layout and runs the function at the device's resolution. The layout and the responder live in
 * function-local statics, so a change made by one job or by the setup dialog is seen by the next.
 */
#include "ui/Print.h"

#include "ui/BitmapImage.h"

#include <QPageSetupDialog>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>

#include <functional>

namespace ui {

namespace {

PrintResponder& Responder()
{
    static PrintResponder responder;
    return responder;
}

// The program's page settings (paper, orientation, margins), kept between
// jobs and changed by the print-setup dialog. Used on the user-interface
// thread only.
QPageLayout& ProgramPageLayout()
{
    static QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(12, 12, 12, 12),
                              QPageLayout::Millimeter);
    return layout;
}

bool IsLandscape()
{
    return ProgramPageLayout().orientation() == QPageLayout::Landscape;
}

// Draws the picture centred on the page: at its size at 96 dots per inch, or
// shrunk with its proportions kept to the printable area when larger.
bool Render(QPagedPaintDevice& device, int resolution, const QImage& image)
{
    QPainter painter;
    if (!painter.begin(&device)) {
        return false;
    }
    const QRectF page = device.pageLayout().paintRectPixels(resolution);
    // Only the size of the printable rectangle is used. The painter's origin is already at its top
    // left corner, so adding the margins here would shift the picture by them twice.
    const QRectF area(0, 0, page.width(), page.height());
    // At 1200 dots per inch the scale is 12.5, so a picture 960 pixels wide takes 12000 device
    // pixels, which is 10 inches.
    const double scale96 = resolution / 96.0;
    QSizeF size(image.width() * scale96, image.height() * scale96);
    if (size.width() > area.width() || size.height() > area.height()) {
        // On an area of 9000 x 12000, a size of 12000 x 6000 becomes 9000 x 4500. A picture that
        // fits is not enlarged.
        size.scale(area.size(), Qt::KeepAspectRatio);
    }
    const QRectF target((area.width() - size.width()) / 2, (area.height() - size.height()) / 2, size.width(),
                        size.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    return painter.end();
}

bool RenderDocument(QPagedPaintDevice& device, int resolution, const PagedDocument& document) {
    QPainter painter;
    if (!painter.begin(&device)) {
        return false;
    }
    const QRectF page = device.pageLayout().paintRectPixels(resolution);
    const QRectF area(0, 0, page.width(), page.height());
    // Paging needs the painter already begun on this device, because the font's measures depend on
    // the device's resolution.
    const int pages = document.paginate ? document.paginate(painter, area) : 0;
    for (int i = 0; i < pages; ++i) {
        // begin() has opened the first page, so a new one is asked for only from the second on;
        // otherwise the job would start with a blank sheet.
        if (i > 0 && !device.newPage()) {
            painter.end();
            return false;
        }
        // Keeps a font, pen or transform set while drawing one page from reaching the next, which
        // was counted with the painter's initial state.
        painter.save();
        document.drawPage(painter, area, i, pages);
        painter.restore();
    }
    // end() stands first so that it also runs for a document of no pages, which then counts as a
    // failure.
    return painter.end() && pages > 0;
}

} // namespace

bool PrintSetup(QWidget* parent)
{
    if (const PrintResponder& responder = Responder()) {
        const PrintAnswer answer = responder({PrintRequest::Kind::Setup, {}, IsLandscape()});
        if (answer.accepted) {
            ProgramPageLayout().setOrientation(answer.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        }
        return answer.accepted;
    }
    QPrinter printer(QPrinter::HighResolution);
    // The printer object carries the settings through the dialog. The layout is read back only
    // after the user accepts, so a cancel changes nothing.
    printer.setPageLayout(ProgramPageLayout());
    QPageSetupDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    ProgramPageLayout() = printer.pageLayout();
    return true;
}

namespace {

// Asks where the pages go (the printer dialog, or the test's responder with a
// PDF file) and draws them there with render(device, resolution).
bool PrintPages(QWidget* parent, const std::string& documentName,
                const std::function<bool(QPagedPaintDevice& device, int resolution)>& render)
{
    if (const PrintResponder& responder = Responder()) {
        const PrintAnswer answer = responder({PrintRequest::Kind::Print, documentName, IsLandscape()});
        // An accepted answer without a path is treated like a cancel.
        if (!answer.accepted || answer.pdfPath.empty()) {
            return false;
        }
        // The pages as the printer would get them, written to a file.
        QPdfWriter file(QString::fromStdString(answer.pdfPath));
        file.setTitle(QString::fromStdString(documentName));
        file.setPageLayout(ProgramPageLayout());
        return render(file, file.resolution());
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(ProgramPageLayout());
    printer.setDocName(QString::fromStdString(documentName));
    QPrintDialog dialog(&printer, parent);
    // Selection and page range are switched off because render draws the whole job and reads
    // neither choice.
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    // Kept before drawing, so paper or orientation changed in this dialog stays even when the job
    // then fails.
    ProgramPageLayout() = printer.pageLayout();
    return render(printer, printer.resolution());
}

} // namespace

bool PrintPicture(QWidget* parent, const Bitmap& picture, const std::string& documentName)
{
    // Converted before any dialog shows, so an empty picture does not ask the user for a printer
    // first.
    const QImage image = ToImage(picture);
    if (image.isNull()) {
        return false;
    }
    return PrintPages(parent, documentName,
                      [&](QPagedPaintDevice& device, int resolution) { return Render(device, resolution, image); });
}

bool PrintDocument(QWidget* parent, const std::string& documentName, const PagedDocument& document) {
    // Checked up front, because the drawing relies on both functions and calling an empty
    // std::function throws.
    if (!document.paginate || !document.drawPage) {
        return false;
    }
    return PrintPages(parent, documentName, [&](QPagedPaintDevice& device, int resolution) {
        return RenderDocument(device, resolution, document);
    });
}

void SetPrintResponder(PrintResponder responder)
{
    Responder() = std::move(responder);
}

} // namespace ui
