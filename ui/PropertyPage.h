#pragma once

#include "ui/Dialog.h"

#include <string>

namespace ui {

class PropertySheet;

// One page of a property sheet or wizard: a dialog without a frame of its
// own that the sheet shows in its page area. The sheet moves between pages
// through the hooks; a page tells it that something changed (SetModified),
// which enables Apply.
class PropertyPage : public Dialog {
public:
    explicit PropertyPage(uint32_t templateId, const std::string& caption = {});

    const std::string& Caption() const { return m_caption; }
    // Wizard pages: the header's title and subtitle. A page without a title is
    // an outer page (welcome, completion) and shows the watermark instead.
    void SetHeader(const std::string& title, const std::string& subtitle);
    const std::string& HeaderTitle() const { return m_headerTitle; }
    const std::string& HeaderSubtitle() const { return m_headerSubtitle; }

    void SetModified(bool changed = true);
    bool IsModified() const { return m_modified; }
    PropertySheet* Sheet() const { return m_sheet; }

    // Enter and Escape inside a page act on the sheet.
    void accept() override;
    void reject() override;

protected:
    // The page becomes the active one; false refuses (the sheet stays).
    virtual bool OnSetActive();
    // The page is left (or OK / Apply pressed); by default its controls'
    // values are taken and checked; false keeps it active.
    virtual bool OnKillActive();
    // Apply or OK: write what the page holds; false stops the sheet.
    virtual bool OnApply();
    // The sheet was cancelled.
    virtual void OnReset();
    // Wizard buttons: 0 goes to the previous (next) page, -1 stays, any other
    // value is the template id of the page to go to.
    virtual int OnWizardBack();
    virtual int OnWizardNext();
    // True lets the wizard finish.
    virtual bool OnWizardFinish();

private:
    friend class PropertySheet;

    std::string m_caption;
    std::string m_headerTitle;
    std::string m_headerSubtitle;
    bool m_modified = false;
    PropertySheet* m_sheet = nullptr;
};

} // namespace ui
