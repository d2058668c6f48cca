#pragma once

#include <string>
#include <vector>

class QWidget;

namespace ui::test {

// Makes the test program's application object if there is none yet.
void StartApp();
// Shows a window, lets its layout settle and saves it as gallery/<name>.png
// in the test's working folder (for a person to look at).
void SaveShot(QWidget& window, const std::string& name);
// Every text below window (labels, buttons, check boxes, group captions,
// combo boxes, tabs, tool buttons, status panes) that its widget shows in
// less room than its size hint asks for, as "<object name>: <text>"; the
// window itself when it is smaller than its layout needs.
std::vector<std::string> ClippedTexts(QWidget& window);
// Makes every label, button and group caption below window twice as long
// ("text text"), as a language file with longer texts would, and the window
// title too: for windows whose texts are their own, not the string table's.
void DoubleTexts(QWidget& window);
// Lets posted events and layouts run for a while.
void Settle(int milliseconds = 30);

} // namespace ui::test
