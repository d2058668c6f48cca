/*
 * Turns a request made of text, caption and flag bits into a modal Qt box, and turns the button
 * pressed back into an ID constant. MessageBox settles the caption first, then gives the request
 * to the responder if one is set, or else builds, centres and runs the box. The title and the
 * responder are static objects shared by all callers, and a new value takes effect from the next
 * call.
 */
#include "ui/MessageBox.h"

#include "ui/UiThread.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

namespace ui {

namespace {

MessageBoxResponder& Responder()
{
    static MessageBoxResponder responder;
    return responder;
}

std::string& Title()
{
    static std::string title;
    return title;
}

// Centred on the parent's window, or on the screen it is on.
void Centre(QWidget& box, const QWidget* parent)
{
    // The centring below needs the final size, so the box is laid out before it is measured.
    box.adjustSize();
    const QWidget* owner = parent ? parent->window() : nullptr;
    QRect area;
    if (owner && owner->isVisible()) {
        area = owner->frameGeometry();
    } else if (const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    // With no visible owner and no screen the rectangle stays null, and the box keeps its
    // position.
    if (area.isValid()) {
        QRect placed(QPoint(0, 0), box.frameGeometry().size());
        placed.moveCenter(area.center());
        box.move(placed.topLeft());
    }
}

QMessageBox::Icon IconOf(unsigned type)
{
    // The icon sits in bits 4 to 7 and the button set in bits 0 to 3. 0x34 gives 0x30 here, a
    // warning, and 0x4 in ButtonsOf, Yes and No.
    switch (type & 0xF0) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

QMessageBox::StandardButtons ButtonsOf(unsigned type)
{
    switch (type & 0x0F) {
    case MB_OKCANCEL:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MB_YESNOCANCEL:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MB_YESNO:
        return QMessageBox::Yes | QMessageBox::No;
    case MB_RETRYCANCEL:
        return QMessageBox::Retry | QMessageBox::Cancel;
    default:
        return QMessageBox::Ok;
    }
}

int AnswerOf(int button)
{
    switch (button) {
    case QMessageBox::Ok:
        return IDOK;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    case QMessageBox::Retry:
        return IDRETRY;
    default:
        return IDCANCEL;
    }
}

} // namespace

void SetMessageBoxTitle(const std::string& title)
{
    Title() = title;
}

void SetMessageBoxResponder(MessageBoxResponder responder)
{
    Responder() = std::move(responder);
}

int MessageBox(QWidget* parent, const std::string& text, const std::string& caption, unsigned type)
{
    AssertUiThread();
    std::string title = caption;
    if (title.empty()) {
        title = Title().empty() ? QApplication::applicationName().toStdString() : Title();
    }
    MessageBoxRequest request{text, title, type};
    // The responder gets the caption after the fallback. Its answer skips AnswerOf, so it has to
    // be an ID constant, not a Qt button value.
    if (Responder()) {
        return Responder()(request);
    }
    QMessageBox box(IconOf(type), QString::fromStdString(request.caption), QString::fromStdString(text),
                    ButtonsOf(type), parent);
    Centre(box, parent);
    return AnswerOf(box.exec());
}

} // namespace ui
