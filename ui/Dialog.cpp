#include "ui/Dialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace ui {

namespace {
constexpr const char* kIdProperty = "kxControlId";
}

Dialog::Dialog(uint32_t templateId, QWidget* parent) : QDialog(parent), m_templateId(templateId)
{
    setObjectName(QStringLiteral("dialog%1").arg(templateId));
}

int Dialog::DoModal()
{
    m_endRequested = false;
    Initialise();
    if (m_endRequested) {
        return result();
    }
    return exec();
}

bool Dialog::Create()
{
    Initialise();
    show();
    return true;
}

void Dialog::Initialise()
{
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
}

void Dialog::EndDialog(int result)
{
    m_endRequested = true;
    done(result);
}

void Dialog::SetControl(int id, QWidget* control)
{
    control->setProperty(kIdProperty, id);
    control->setObjectName(QStringLiteral("ctl%1").arg(id));
    m_controls[id] = control;
}

QWidget* Dialog::GetDlgItem(int id) const
{
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

std::string Dialog::GetDlgItemText(int id) const
{
    QWidget* control = GetDlgItem(id);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        return edit->text().toStdString();
    }
    if (auto* label = qobject_cast<QLabel*>(control)) {
        return label->text().toStdString();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        return button->text().toStdString();
    }
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
        return combo->currentText().toStdString();
    }
    return {};
}

void Dialog::SetDlgItemText(int id, const std::string& text)
{
    QWidget* control = GetDlgItem(id);
    const QString value = QString::fromStdString(text);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(value);
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(value);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(value);
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        combo->setEditText(value);
    }
}

QPushButton* Dialog::AddButton(int id, const std::string& text)
{
    auto* button = new QPushButton(QString::fromStdString(text), this);
    SetControl(id, button);
    if (id == kIdOk) {
        button->setDefault(true);
    }
    connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
    return button;
}

QLineEdit* Dialog::AddEdit(int id, int maxLength)
{
    auto* edit = new QLineEdit(this);
    if (maxLength > 0) {
        edit->setMaxLength(maxLength);
    }
    SetControl(id, edit);
    return edit;
}

QLabel* Dialog::AddStatic(int id, const std::string& text)
{
    auto* label = new QLabel(QString::fromStdString(text), this);
    SetControl(id, label);
    return label;
}

void Dialog::ClickButton(int id)
{
    if (auto* button = Control<QAbstractButton>(id)) {
        button->click();
    } else {
        OnCommand(id);
    }
}

void Dialog::accept()
{
    OnOK();
}

void Dialog::reject()
{
    OnCancel();
}

bool Dialog::OnInitDialog()
{
    return true;
}

void Dialog::OnOK()
{
    EndDialog(kIdOk);
}

void Dialog::OnCancel()
{
    EndDialog(kIdCancel);
}

bool Dialog::OnCommand(int id)
{
    if (id == kIdOk) {
        OnOK();
        return true;
    }
    if (id == kIdCancel) {
        OnCancel();
        return true;
    }
    return false;
}

QWidget* FindControl(QWidget* root, int id)
{
    if (root == nullptr) {
        return nullptr;
    }
    for (QWidget* child : root->findChildren<QWidget*>()) {
        const QVariant value = child->property(kIdProperty);
        if (value.isValid() && value.toInt() == id) {
            return child;
        }
    }
    return nullptr;
}

} // namespace ui
