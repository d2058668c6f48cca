#pragma once

#include <QWidget>

class QTimer;

// The busy loop at the top of the export dialog: a band of blocks that runs
// from left to right and starts again, drawn in code.
class CExportAnimation : public QWidget {
public:
    explicit CExportAnimation(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* m_pTimer;
    int m_nStep = 0;
};
