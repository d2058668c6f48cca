/*
 * Lets the operator fit an ellipse to a fisheye picture, by dragging handles or by typing numbers.
 * The dialog's m_lens is the value finally returned, while the picture widget keeps its own copy
 * for drawing and dragging. A drag reaches the dialog through the callback, and ShowLens then
 * refreshes the fields; an edited field goes through TakeFields, which passes the lens to the
 * picture. The m_showing flag keeps the first path from setting off the second. Lens values stay
 * in picture pixels throughout and are mapped to widget pixels only for drawing and hit tests.
 */
#include "client/video/LensSetupDlg.h"

#include "ui/Button.h"
#include "ui/ControlNotify.h"
#include "ui/Layout.h"
#include "ui/MessageBox.h"
#include "ui/SpinCtrl.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMaxCoordinate = 4096;
// In widget pixels, so a handle is equally easy to grab however far the picture is scaled down.
constexpr double kHandleReach = 8.0;

// The bottom-up BGR24 picture as an image (a grey one when there is none).
QImage ToImage(const OmniLensDialogRequest& request) {
    const int32_t width = request.header.biWidth;
    const int32_t height = request.header.biHeight;
    // The copy below reads height rows of exactly width * 3 bytes, so a shorter buffer must end
    // here. A negative height also gives the grey picture.
    if (width <= 0 || height <= 0 ||
        request.bits.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 3) {
        QImage grey(640, 480, QImage::Format_RGB888);
        grey.fill(QColor(128, 128, 128));
        return grey;
    }
    QImage image(width, height, QImage::Format_RGB888);
    for (int32_t y = 0; y < height; ++y) {
        // The last stored row is the top one: with a height of 480, y = 0 reads row 479.
        const uint8_t* source = request.bits.data() + static_cast<size_t>(height - 1 - y) * width * 3;
        uchar* target = image.scanLine(y);
        for (int32_t x = 0; x < width; ++x) {
            // Swaps blue and red, as the source is BGR and the image RGB.
            target[x * 3] = source[x * 3 + 2];
            target[x * 3 + 1] = source[x * 3 + 1];
            target[x * 3 + 2] = source[x * 3];
        }
    }
    return image;
}

} // namespace

CLensPicture::CLensPicture(QWidget* parent) : QWidget(parent) {
    setMinimumSize(320, 240);
    setMouseTracking(false);
}

void CLensPicture::SetPicture(const OmniLensDialogRequest& request) {
    m_image = ToImage(request);
    m_pictureSize = m_image.size();
    update();
}

void CLensPicture::SetLens(const OmniLensSettings& lens) {
    m_lens = lens;
    update();
}

// A 640x480 picture in an 800x480 widget gets the scale min(1.25, 1.0) = 1.0 and is centred with
// its left edge at 80. Both coordinate mappings start from this rectangle, so they agree with what
// is painted.
QRectF CLensPicture::PictureRect() const {
    // The whole picture, as large as fits, its aspect kept.
    const double scale = std::min(static_cast<double>(width()) / m_pictureSize.width(),
                                  static_cast<double>(height()) / m_pictureSize.height());
    const QSizeF shown(m_pictureSize.width() * scale, m_pictureSize.height() * scale);
    return {QPointF((width() - shown.width()) / 2.0, (height() - shown.height()) / 2.0), shown};
}

// With that same example, widget point (400, 240) becomes picture point (320, 240). Points in the
// black border give values outside the picture.
QPointF CLensPicture::ToPicture(QPointF point) const {
    const QRectF rect = PictureRect();
    return {(point.x() - rect.left()) * m_pictureSize.width() / rect.width(),
            (point.y() - rect.top()) * m_pictureSize.height() / rect.height()};
}

QPointF CLensPicture::ToWidget(QPointF point) const {
    const QRectF rect = PictureRect();
    return {rect.left() + point.x() * rect.width() / m_pictureSize.width(),
            rect.top() + point.y() * rect.height() / m_pictureSize.height()};
}

void CLensPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.drawImage(PictureRect(), m_image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = ToWidget(QPointF(m_lens.centerX, m_lens.centerY));
    const QPointF right = ToWidget(QPointF(m_lens.centerX + m_lens.sizeX, m_lens.centerY));
    const QPointF bottom = ToWidget(QPointF(m_lens.centerX, m_lens.centerY + m_lens.sizeY));
    painter.setPen(QPen(Qt::yellow, 2));
    painter.setBrush(Qt::NoBrush);
    // The radii are differences between mapped points, so the ellipse scales along with the
    // picture.
    painter.drawEllipse(centre, right.x() - centre.x(), bottom.y() - centre.y());
    painter.setBrush(Qt::yellow);
    for (const QPointF& handle : {centre, right, bottom}) {
        painter.drawRect(QRectF(handle.x() - 4, handle.y() - 4, 8, 8));
    }
}

void CLensPicture::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPointF at = event->position();
    const auto near = [&](QPointF picturePoint) {
        const QPointF p = ToWidget(picturePoint);
        return std::hypot(p.x() - at.x(), p.y() - at.y()) <= kHandleReach;
    };
    // The axis handles are tried before the centre, and the right one first, so it wins where a
    // tiny lens makes them overlap.
    if (near(QPointF(m_lens.centerX + m_lens.sizeX, m_lens.centerY))) {
        m_dragging = Handle::Right;
    } else if (near(QPointF(m_lens.centerX, m_lens.centerY + m_lens.sizeY))) {
        m_dragging = Handle::Bottom;
    } else {
        m_dragging = Handle::Centre; // anywhere else moves the centre there
        // Applies the press at once, so a click without a drag already moves the centre.
        // m_dragging must be set before this, or the move handler would return early.
        mouseMoveEvent(event);
    }
}

void CLensPicture::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging == Handle::None) {
        return;
    }
    const QPointF p = ToPicture(event->position());
    // The same limits as the spin boxes, not the picture's edges: the centre may lie outside a
    // smaller picture.
    const int x = std::clamp(static_cast<int>(std::lround(p.x())), 0, kMaxCoordinate);
    const int y = std::clamp(static_cast<int>(std::lround(p.y())), 0, kMaxCoordinate);
    switch (m_dragging) {
    case Handle::Centre:
        m_lens.centerX = x;
        m_lens.centerY = y;
        break;
    case Handle::Right:
        // With the centre at 320, dragging to 500 gives 180. Dragging to or past the centre gives
        // 1, since an axis of 0 would count as no lens.
        m_lens.sizeX = std::max(1, x - m_lens.centerX);
        break;
    case Handle::Bottom:
        m_lens.sizeY = std::max(1, y - m_lens.centerY);
        break;
    case Handle::None:
        break;
    }
    update();
    // Only dragging reports a change; SetLens does not, so the handler can call SetLens without
    // looping.
    if (m_onChanged) {
        m_onChanged(m_lens);
    }
}

void CLensPicture::mouseReleaseEvent(QMouseEvent*) {
    m_dragging = Handle::None;
}

CLensSetupDlg::CLensSetupDlg(const OmniLensDialogRequest& request, QWidget* parent)
    : ui::Dialog(kTemplate, parent), m_lens(request.lens) {
    SetWindowText("Fish Eye Lens Setup");
    if (m_lens.sizeX <= 0 || m_lens.sizeY <= 0) {
        // No lens yet: the circle of the picture's height in its middle.
        const int width = request.header.biWidth > 0 ? request.header.biWidth : 640;
        const int height = request.header.biHeight > 0 ? request.header.biHeight : 480;
        m_lens = {width / 2, height / 2, height / 2, height / 2, m_lens.ceiling};
    }
    auto* column = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);
    m_picture = new CLensPicture(this);
    m_picture->SetPicture(request);
    // The mount is left out because the picture cannot change it; the check box is its only
    // source.
    m_picture->OnLensChanged([this](const OmniLensSettings& lens) {
        m_lens.centerX = lens.centerX;
        m_lens.centerY = lens.centerY;
        m_lens.sizeX = lens.sizeX;
        m_lens.sizeY = lens.sizeY;
        ShowLens();
    });
    column->Add(m_picture, 1);
    auto* fields = new ui::GridLayout;
    fields->Add(AddStatic(0, "Centre"), 0, 0);
    fields->Add(AddSpin(kCentreX, 0, kMaxCoordinate), 0, 1);
    fields->Add(AddSpin(kCentreY, 0, kMaxCoordinate), 0, 2);
    fields->Add(AddStatic(0, "Half axes"), 1, 0);
    fields->Add(AddSpin(kSizeX, 1, kMaxCoordinate), 1, 1);
    fields->Add(AddSpin(kSizeY, 1, kMaxCoordinate), 1, 2);
    fields->Add(AddCheckBox(kCeiling, "Ceiling Mount"), 2, 0, 1, 3);
    column->AddLayout(fields);
    column->AddLayout(ui::ButtonRow({AddButton(ui::kIdOk, "OK"), AddButton(ui::kIdCancel, "Cancel")}));
}

bool CLensSetupDlg::OnInitDialog() {
    ShowLens();
    return true;
}

void CLensSetupDlg::ShowLens() {
    // While this is set, OnNotify ignores the spin boxes. Otherwise a notification from the first
    // SetPos would make TakeFields read boxes not yet filled and overwrite m_lens with their old
    // values.
    m_showing = true;
    Control<ui::SpinCtrl>(kCentreX)->SetPos(m_lens.centerX);
    Control<ui::SpinCtrl>(kCentreY)->SetPos(m_lens.centerY);
    Control<ui::SpinCtrl>(kSizeX)->SetPos(m_lens.sizeX);
    Control<ui::SpinCtrl>(kSizeY)->SetPos(m_lens.sizeY);
    CheckDlgButton(kCeiling, m_lens.ceiling != 0 ? ui::BST_CHECKED : ui::BST_UNCHECKED);
    m_picture->SetLens(m_lens);
    m_showing = false;
}

void CLensSetupDlg::TakeFields() {
    m_lens.centerX = Control<ui::SpinCtrl>(kCentreX)->GetPos();
    m_lens.centerY = Control<ui::SpinCtrl>(kCentreY)->GetPos();
    m_lens.sizeX = Control<ui::SpinCtrl>(kSizeX)->GetPos();
    m_lens.sizeY = Control<ui::SpinCtrl>(kSizeY)->GetPos();
    m_lens.ceiling = IsDlgButtonChecked(kCeiling) == ui::BST_CHECKED ? 1 : 0;
    m_picture->SetLens(m_lens);
}

void CLensSetupDlg::OnNotify(int id, int code) {
    // The range test relies on the four spin box ids being consecutive, 1001 to 1004. The check
    // box, 1005, arrives through OnCommand.
    if (!m_showing && id >= kCentreX && id <= kSizeY) {
        TakeFields();
    }
    ui::Dialog::OnNotify(id, code);
}

bool CLensSetupDlg::OnCommand(int id) {
    if (id == kCeiling) {
        TakeFields();
        return true;
    }
    return ui::Dialog::OnCommand(id);
}

void CLensSetupDlg::OnOK() {
    // Reads the fields once more, so the result matches what they hold when OK is pressed.
    TakeFields();
    EndDialog(ui::IDOK);
}

std::optional<OmniLensSettings> CLensSetupDlg::Run(const OmniLensDialogRequest& request) {
    CLensSetupDlg dialog(request);
    if (dialog.DoModal() != ui::IDOK) {
        return std::nullopt;
    }
    return dialog.Lens();
}
