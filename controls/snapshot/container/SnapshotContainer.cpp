// A container for the snapshot control: creates it by ProgID, hosts its
// window and offers the host's calls as buttons. With an argument it first
// gives that folder to SetParentPath.

#include "platform/com/ClassTable.h"
#include "platform/com/Dispatch.h"
#include "ui/ControlHost.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <initializer_list>
#include <string>

namespace com = plat::com;

namespace {

// Hands args to Invoke in the order the caller wrote them and returns its HRESULT. The span only
// borrows the braced list's storage, which lives until the calling expression ends, so it stays
// valid for the whole of Invoke.
HRESULT Call(com::IDispatch& control, com::DISPID id, std::initializer_list<com::Variant> args,
             com::Variant* result = nullptr) {
    return control.Invoke(id, com::DISPATCH_METHOD, std::span<const com::Variant>(args.begin(), args.size()),
                          result);
}

// A camera-like picture: a gradient with the time written on it.
QImage TestPicture(int n) {
    QImage picture(704, 480, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 704, 480);
    // The hue moves on by 47 degrees per picture and wraps at 360, so neighbouring snapshots are
    // easy to tell apart: n = 1 gives 47, n = 8 gives 376 % 360 = 16.
    gradient.setColorAt(0, QColor::fromHsv((n * 47) % 360, 160, 200));
    gradient.setColorAt(1, QColor(20, 30, 60));
    painter.fillRect(picture.rect(), gradient);
    painter.setPen(Qt::white);
    painter.setFont(QFont("Sans", 28));
    painter.drawText(picture.rect(), Qt::AlignCenter, QString("Camera %1").arg(n));
    return picture;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Declared before the window and the host, so it is released after both of them on the way out
    // of main.
    com::ComPtr<com::IDispatch> control;
    const HRESULT hr = com::CreateInstance("KXSNAPSHOT.KXSnapshotCtrl", control);
    if (com::Failed(hr)) {
        std::fprintf(stderr, "The snapshot control could not be created (0x%08X)\n", static_cast<unsigned>(hr));
        return 1;
    }
    QWidget window;
    window.setWindowTitle("Snapshot control container");
    ui::ControlHost host(window);
    com::ComPtr<ui::IHostedControl> hosted;
    // A control without IHostedControl is not attached, but the buttons still reach it through
    // IDispatch.
    if (com::Succeeded(control.As(hosted))) {
        host.Attach(*hosted.Get(), 5676, "SnapshotManagerOCXInstance", QRect(0, 0, 10, 10));
    }
    const std::string parent = argc > 1 ? argv[1] : QDir::homePath().toStdString() + "/.kxsnapshot-container";
    // Creates the missing folders on the way as well, before the control is given the path.
    QDir().mkpath(QString::fromStdString(parent));
    Call(*control.Get(), 3, {com::Variant::Text(parent)});

    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QString("Snapshots below %1/Thumbnails").arg(QString::fromStdString(parent))));
    auto* title = new QLineEdit("Cam 1_2024/05/01 10:00:00");
    layout->addWidget(title);
    auto* row = new QHBoxLayout;
    layout->addLayout(row);
    // The window is the context object, so the connections end with it. The click handlers capture
    // main's locals by reference, which holds because the event loop runs inside main.
    auto button = [&](const char* text, auto onClick) {
        auto* b = new QPushButton(text);
        QObject::connect(b, &QPushButton::clicked, &window, onClick);
        row->addWidget(b);
    };
    int count = 0;
    button("Add snapshot", [&] {
        // The call passes just the title, so the picture has to be on the clipboard first.
        // Counting up before use makes the first one "Camera 1".
        QApplication::clipboard()->setImage(TestPicture(++count));
        Call(*control.Get(), 2, {com::Variant::Text(title->text().toStdString())});
    });
    button("Show / hide manager", [&] {
        // Asked afresh on each click instead of kept in a flag, since the manager can also be
        // hidden from its own window. An answer of 1 sends 0, and any other answer sends 1.
        com::Variant visible;
        Call(*control.Get(), 4, {}, &visible);
        Call(*control.Get(), 1, {com::Variant::I4(visible.AsI4Bits() == 1 ? 0 : 1)});
    });
    button("Edit a file...", [&] {
        const QString file = QFileDialog::getOpenFileName(&window, "Picture to edit");
        if (!file.isEmpty()) {
            Call(*control.Get(), 6, {com::Variant::Text(file.toStdString())});
        }
    });
    window.show();
    const int code = QApplication::exec();
    // hosted is declared after host and so is released before it; detaching here happens while the
    // pointer given to Attach is still held.
    host.Detach();
    return code;
}
