#pragma once

#include <functional>
#include <string>

class QWidget;

namespace ui {

// Button and icon flags, and answers, as the product's message boxes use them.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONSTOP = MB_ICONERROR;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONEXCLAMATION = MB_ICONWARNING;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDRETRY = 4;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

struct MessageBoxRequest {
    std::string text;
    std::string caption;
    unsigned type = MB_OK;
};

// Shows a modal message box and returns the button pressed (IDOK, IDYES, ...).
// An empty caption uses the program's title (SetMessageBoxTitle; the
// application's name until one is set). The box is centred on the window of
// its parent (the dialog it reports on), or on the screen without one.
int MessageBox(QWidget* parent, const std::string& text, const std::string& caption = {},
               unsigned type = MB_OK);
// The caption of message boxes that give none: the product title.
void SetMessageBoxTitle(const std::string& title);

// Tests answer message boxes without showing them: while a responder is set,
// MessageBox() hands it the request and returns its answer.
using MessageBoxResponder = std::function<int(const MessageBoxRequest&)>;
void SetMessageBoxResponder(MessageBoxResponder responder);

} // namespace ui
