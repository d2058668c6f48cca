/*
 * Runs a modal open or save dialog configured from a request and returns the chosen path, or
 * nothing when cancelled. The constructor turns the product's filter string into Qt's form and
 * sets up the dialog; a panel and an accept check can be added before DoModal. The check sits in a
 * function object shared with the dialog, which consults it on each accept. When a responder is
 * set, DoModal asks it instead of showing the dialog, under the same check and extension rule.
 */
#include "ui/FileDialog.h"

#include "ui/UiThread.h"

#include <QGridLayout>

namespace ui {

namespace {

FileDialogResponder& Responder()
{
    static FileDialogResponder responder;
    return responder;
}

// Keeps empty parts and returns at least one: "a||b" gives "a", "" and "b", and an empty text
// gives one empty part. ParseFileFilter relies on the empty parts to find the end of its list.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            return parts;
        }
        start = end + 1;
    }
}

QStringList QtFilters(const std::vector<FileFilter>& filters)
{
    QStringList list;
    for (const FileFilter& filter : filters) {
        QStringList patterns;
        for (const std::string& pattern : filter.patterns) {
            // "*.*" means every file, with or without an extension.
            patterns << (pattern == "*.*" ? QStringLiteral("*") : QString::fromStdString(pattern));
        }
        // Gives the form Qt parses, such as "Images (*.png *.bmp)", with spaces between the
        // patterns.
        list << QStringLiteral("%1 (%2)").arg(QString::fromStdString(filter.name), patterns.join(' '));
    }
    return list;
}

// Qt's dialog with a check of the chosen path before it accepts.
class CheckedFileDialog : public QFileDialog {
public:
    // The pointer is shared rather than the function copied, so a check set after construction
    // still takes effect.
    explicit CheckedFileDialog(std::shared_ptr<std::function<bool(const std::string&)>> check)
        : m_check(std::move(check)) {}

    void accept() override {
        const QStringList files = selectedFiles();
        if (*m_check && !files.isEmpty() && !(*m_check)(files.front().toStdString())) {
            // Returning without calling the base leaves the dialog open for another choice.
            return;
        }
        QFileDialog::accept();
    }

private:
    std::shared_ptr<std::function<bool(const std::string&)>> m_check;
};

} // namespace

// Reads name and pattern pairs. "Images|*.png;*.bmp|All|*.*||" splits into six parts: two pairs,
// then an empty name that stops the loop. A last name without patterns after it is dropped.
std::vector<FileFilter> ParseFileFilter(const std::string& productFilter)
{
    std::vector<FileFilter> filters;
    const std::vector<std::string> parts = Split(productFilter, '|');
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty()) {
            break; // the "||" that ends the list
        }
        FileFilter filter{parts[i], {}};
        for (const std::string& pattern : Split(parts[i + 1], ';')) {
            if (!pattern.empty()) {
                filter.patterns.push_back(pattern);
            }
        }
        filters.push_back(std::move(filter));
    }
    return filters;
}

std::string WithDefaultExtension(const std::string& path, const std::string& extension)
{
    if (extension.empty()) {
        return path;
    }
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // Only a dot after the last slash counts. With extension "txt", "/a.b/note" becomes
    // "/a.b/note.txt", while "/a/note.log" stays as it is.
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return hasExtension ? path : path + "." + extension;
}

void SetFileDialogResponder(FileDialogResponder responder)
{
    Responder() = std::move(responder);
}

FileDialog::FileDialog(FileDialogRequest request)
    : m_request(std::move(request)),
      m_check(std::make_shared<std::function<bool(const std::string&)>>())
{
    m_dialog = std::make_unique<CheckedFileDialog>(m_check);
    // SetExtensionPanel needs Qt's own widgets and grid layout, which a native dialog would not
    // offer.
    m_dialog->setOption(QFileDialog::DontUseNativeDialog);
    m_dialog->setAcceptMode(m_request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    m_dialog->setFileMode(m_request.open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    m_dialog->setWindowTitle(QString::fromStdString(m_request.title));
    m_dialog->setNameFilters(QtFilters(ParseFileFilter(m_request.filter)));
    if (!m_request.defaultExtension.empty()) {
        m_dialog->setDefaultSuffix(QString::fromStdString(m_request.defaultExtension));
    }
    if (!m_request.fileName.empty()) {
        m_dialog->selectFile(QString::fromStdString(m_request.fileName));
    }
}

void FileDialog::SetExtensionPanel(QWidget* panel)
{
    // Qt's own dialog lays itself out in a grid: the panel takes a new row
    // across all its columns.
    if (auto* grid = qobject_cast<QGridLayout*>(m_dialog->layout())) {
        grid->addWidget(panel, grid->rowCount(), 0, 1, grid->columnCount());
    } else {
        panel->setParent(m_dialog.get());
    }
}

// Assigns into the shared function object, so the existing dialog sees the new check; an empty
// function turns checking off.
void FileDialog::SetAcceptCheck(std::function<bool(const std::string& path)> check)
{
    *m_check = std::move(check);
}

std::optional<std::string> FileDialog::DoModal(QWidget* parent)
{
    AssertUiThread();
    if (Responder()) {
        // A refused path asks the responder again, as the real dialog would stay open. The loop
        // ends only with an accepted path or no answer, so a responder must not repeat a refused
        // path forever.
        for (;;) {
            const auto answer = Responder()(m_request);
            if (!answer) {
                return std::nullopt;
            }
            // The extension is added before the check, so the check judges the same path that is
            // returned.
            const std::string path = WithDefaultExtension(*answer, m_request.defaultExtension);
            if (!*m_check || (*m_check)(path)) {
                return path;
            }
        }
    }
    if (parent) {
        // Passing the present flags keeps it a separate window; setParent without flags would
        // embed it in the parent as a child widget.
        m_dialog->setParent(parent, m_dialog->windowFlags());
    }
    if (m_dialog->exec() != QDialog::Accepted || m_dialog->selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return WithDefaultExtension(m_dialog->selectedFiles().front().toStdString(), m_request.defaultExtension);
}

} // namespace ui
