#pragma once

#include "ui/Bitmap.h"

#include <functional>
#include <string>

class QPainter;
class QRectF;
class QWidget;

namespace ui {

// Printing of one picture per page, with the program's page settings kept
// between jobs (the print-setup dialog changes them).

// Shows the print-setup dialog (printer, paper, orientation); true when the
// user confirmed, which keeps the choices for the next print.
bool PrintSetup(QWidget* parent);
// Shows the print dialog and prints the picture on one page, centred, at its
// size at 96 dots per inch, or shrunk with its proportions kept to the
// page's printable area when larger. documentName names the job in the
// printer's queue. False when the user cancelled, the picture is empty or
// printing failed.
bool PrintPicture(QWidget* parent, const Bitmap& picture, const std::string& documentName);

// A document of pages that its owner draws: paginate says how many pages
// the printable area (in device pixels, origin at its top left) holds with
// the painter's font; drawPage draws one of them (0-based).
struct PagedDocument {
    std::function<int(QPainter& painter, const QRectF& area)> paginate;
    std::function<void(QPainter& painter, const QRectF& area, int page, int pageCount)> drawPage;
};
// Shows the print dialog and prints the document with the program's page
// settings. False when the user cancelled, there is nothing to print or
// printing failed.
bool PrintDocument(QWidget* parent, const std::string& documentName, const PagedDocument& document);

// Tests answer the print and print-setup dialogs without showing them:
// while a responder is set, it gets each request; an accepted print goes to
// the PDF file named in the answer instead of a printer.
struct PrintRequest {
    enum class Kind { Setup, Print };
    Kind kind = Kind::Print;
    std::string documentName;
    // Whether the current settings print across the page's longer side.
    bool landscape = false;
};
struct PrintAnswer {
    bool accepted = false;
    // Set on a Setup answer: the orientation to keep.
    bool landscape = false;
    // Where an accepted print goes (a PDF file).
    std::string pdfPath;
};
using PrintResponder = std::function<PrintAnswer(const PrintRequest&)>;
void SetPrintResponder(PrintResponder responder);

} // namespace ui
