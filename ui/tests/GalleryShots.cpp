/*
 * Helps tests find widget texts that get too little room. Showing, settling and measuring are
 * separate steps: layouts answer text changes through posted events, so sizes are only meaningful
 * once those events have run. SaveShot and DoubleTexts therefore settle before they return, while
 * ClippedTexts measures the widgets as they stand and runs no events itself. A test that changes
 * texts or sizes on its own has to call Settle before it measures.
 */
#include "ui/tests/GalleryShots.h"

#include "ui/tests/QtTestEnvironment.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QStyle>
#include <QTabBar>
#include <QWidget>

namespace ui::test {

namespace {

std::string Describe(const QWidget& widget, const QString& text)
{
    const QString name = widget.objectName().isEmpty() ? QString::fromLatin1(widget.metaObject()->className())
                                                        : widget.objectName();
    return (name + QStringLiteral(": ") + text).toStdString();
}

// Too little in either direction counts; a size exactly equal to the need does not.
bool Short(const QWidget& widget, QSize needed)
{
    return widget.width() < needed.width() || widget.height() < needed.height();
}

} // namespace

void StartApp()
{
    App();
}

void Settle(int milliseconds)
{
    // The condition never holds, so the wait lasts until the time limit.
    ProcessUntil([] { return false; }, milliseconds);
    // A wrapping text that grew asks its layout again, which may resize the
    // window, which asks again: run those rounds out, however busy the machine.
    for (int round = 0; round < 8; ++round) {
        // The null receiver delivers pending layout requests for every object; processEvents then
        // handles what they caused, which may post the next round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

void SaveShot(QWidget& window, const std::string& name)
{
    if (!window.isVisible()) {
        window.show();
    }
    Settle();
    QDir().mkpath(QStringLiteral("gallery"));
    window.grab().toImage().save(QStringLiteral("gallery/%1.png").arg(QString::fromStdString(name)));
}

void DoubleTexts(QWidget& window)
{
    // An empty text stays empty; a lone space would make ClippedTexts measure a widget that shows
    // nothing. "Save" becomes "Save Save".
    auto twice = [](const QString& text) { return text.isEmpty() ? text : text + QLatin1Char(' ') + text; };
    window.setWindowTitle(twice(window.windowTitle()));
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            // A label shows either a pixmap or a text, so setting a text here would drop the
            // picture.
            if (label->pixmap().isNull()) {
                label->setText(twice(label->text()));
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            button->setText(twice(button->text()));
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            group->setTitle(twice(group->title()));
        }
    }
    Settle();
}

std::vector<std::string> ClippedTexts(QWidget& window)
{
    std::vector<std::string> clipped;
    if (QLayout* layout = window.layout()) {
        const QSize needed = layout->minimumSize();
        if (window.width() < needed.width() || window.height() < needed.height()) {
            clipped.push_back(Describe(window, window.windowTitle()));
        }
    }
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        // The search also finds nested dialogs, which have a size of their own, and widgets on
        // hidden pages, which may never have been laid out.
        if (!widget->isVisibleTo(&window) || widget->isWindow()) {
            continue;
        }
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (label->text().isEmpty()) {
                continue;
            }
            QSize needed = label->sizeHint();
            // The plain size hint assumes a width of its own choosing. A label squeezed to 80
            // pixels may need three lines where the hint counts on two.
            if (label->wordWrap()) {
                // A wrapping label needs its height at the width it has.
                needed = QSize(label->minimumSizeHint().width(), label->heightForWidth(label->width()));
            }
            if (Short(*label, needed)) {
                clipped.push_back(Describe(*label, label->text()));
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            if (!button->text().isEmpty() && Short(*button, button->sizeHint())) {
                clipped.push_back(Describe(*button, button->text()));
            }
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            const int titleWidth = group->fontMetrics().horizontalAdvance(group->title()) +
                                   2 * group->style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
            if (group->width() < titleWidth || Short(*group, group->minimumSizeHint())) {
                clipped.push_back(Describe(*group, group->title()));
            }
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            if (combo->count() > 0 && Short(*combo, combo->sizeHint())) {
                clipped.push_back(Describe(*combo, combo->currentText()));
            }
        } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i) {
                const QRect rect = tabs->tabRect(i);
                const int textWidth = tabs->fontMetrics().horizontalAdvance(tabs->tabText(i));
                // QRect::right() is left + width - 1. In a bar 100 wide, a tab at 80 that is 20
                // wide ends at 99 and fits; one pixel more gives 100 and is reported.
                if (rect.width() < textWidth || rect.right() >= tabs->width()) {
                    clipped.push_back(Describe(*tabs, tabs->tabText(i)));
                }
            }
        }
    }
    return clipped;
}

} // namespace ui::test
