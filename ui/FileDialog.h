#pragma once

#include <QFileDialog>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

// A filter of the product's form: "Recordings (*.kxr)|*.kxr|All Files (*.*)|*.*||".
struct FileFilter {
    std::string name;
    std::vector<std::string> patterns;
};
std::vector<FileFilter> ParseFileFilter(const std::string& productFilter);

struct FileDialogRequest {
    bool open = true;
    std::string defaultExtension; // without the dot; added to a typed name without one
    std::string fileName;         // the name (or path) to start with
    std::string filter;           // the product's form
    std::string title;
};

// An open or save dialog (Qt's own widgets, so that an owner can put its
// extension panel under the file list, as some export dialogs do).
class FileDialog {
public:
    explicit FileDialog(FileDialogRequest request);

    // Adds a panel of the owner's under the dialog's own controls; the dialog
    // owns it from then on.
    void SetExtensionPanel(QWidget* panel);
    // Asked with the chosen path before the dialog accepts it: false keeps
    // the dialog open as it is (the check says why).
    void SetAcceptCheck(std::function<bool(const std::string& path)> check);
    QFileDialog& Dialog() { return *m_dialog; }

    // Runs it modally: the chosen path, with the default extension added when
    // the name has none, or nothing when cancelled.
    std::optional<std::string> DoModal(QWidget* parent);

private:
    FileDialogRequest m_request;
    std::unique_ptr<QFileDialog> m_dialog;
    std::shared_ptr<std::function<bool(const std::string&)>> m_check;
};

// Adds ".extension" when the file name part of path has no extension.
std::string WithDefaultExtension(const std::string& path, const std::string& extension);

// Tests answer file dialogs without showing them; a path the accept check
// refuses is asked for again, as the dialog stays open.
using FileDialogResponder = std::function<std::optional<std::string>(const FileDialogRequest&)>;
void SetFileDialogResponder(FileDialogResponder responder);

} // namespace ui
