#pragma once

#include "client/video/KXOmniCameras.h"
#include "ui/Dialog.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

// The fisheye picture with the lens ellipse over it and three handles: the
// centre moves the ellipse, the right and the lower handle set the half axes.
class CLensPicture : public QWidget {
public:
    explicit CLensPicture(QWidget* parent = nullptr);

    void SetPicture(const OmniLensDialogRequest& request);
    void SetLens(const OmniLensSettings& lens);
    const OmniLensSettings& Lens() const { return m_lens; }
    // Called when the operator drags a handle.
    void OnLensChanged(std::function<void(const OmniLensSettings&)> handler) {
        m_onChanged = std::move(handler);
    }

    // Picture coordinates of a point of the widget, and back.
    QPointF ToPicture(QPointF point) const;
    QPointF ToWidget(QPointF point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Handle { None, Centre, Right, Bottom };
    QRectF PictureRect() const;

    QImage m_image;
    QSize m_pictureSize{640, 480};
    OmniLensSettings m_lens;
    Handle m_dragging = Handle::None;
    std::function<void(const OmniLensSettings&)> m_onChanged;
};

// The lens set-up of a fisheye camera: the picture with the lens ellipse, the
// centre and half axes as numbers and the mount. Gives the chosen lens on OK.
class CLensSetupDlg : public ui::Dialog {
public:
    static constexpr uint32_t kTemplate = 3121;
    static constexpr int kCentreX = 1001;
    static constexpr int kCentreY = 1002;
    static constexpr int kSizeX = 1003;
    static constexpr int kSizeY = 1004;
    static constexpr int kCeiling = 1005;

    explicit CLensSetupDlg(const OmniLensDialogRequest& request, QWidget* parent = nullptr);

    const OmniLensSettings& Lens() const { return m_lens; }
    CLensPicture* Picture() const { return m_picture; }

    // Runs the dialog as the dewarpers' lens set-up (the program installs it).
    static std::optional<OmniLensSettings> Run(const OmniLensDialogRequest& request);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnNotify(int id, int code) override;
    bool OnCommand(int id) override;

private:
    void ShowLens();
    void TakeFields();

    OmniLensSettings m_lens;
    CLensPicture* m_picture = nullptr;
    bool m_showing = false;
};
