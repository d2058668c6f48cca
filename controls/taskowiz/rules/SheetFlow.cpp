/*
 * Maps a wizard type and the current choices to a start page and a set of button flags. The
 * functions keep no state, so a page can ask again after each change.
 */
#include "controls/taskowiz/rules/SheetFlow.h"

namespace taskowiz {

StartChoice StartFor(int wizardType) {
    switch (wizardType) {
    case kWizardPlay:
        return {kPageStartTime, DateHeaders::Play};
    case kWizardDisc:
        return {kPageHaveArchive, DateHeaders::Span};
    case kWizardArchive:
        return {kPageStartTime, DateHeaders::Span};
    case kWizardFileDisc:
        return {kPageWriter, DateHeaders::Defaults};
    default:
        return {kPageHaveArchive, DateHeaders::Defaults};
    }
}

// An empty optional and 0 differ: the first leaves the buttons as they are, the second offers
// none. The archive wizard's start page has no Back because that wizard begins there.
std::optional<unsigned> DatePageButtons(int wizardType, bool startPage, bool inRecording, bool inArchive) {
    switch (wizardType) {
    case kWizardPlay:
        return (inRecording || inArchive) ? kButtonFinish : kButtonDisabledFinish;
    case kWizardDisc:
        return inRecording ? kButtonBack | kButtonNext : kButtonBack;
    case kWizardArchive:
        if (startPage) {
            return inRecording ? kButtonNext : 0u;
        }
        return inRecording ? kButtonBack | kButtonNext : kButtonBack;
    default:
        return std::nullopt;
    }
}

unsigned AnotherArchiveButtons(int wizardType, bool noChecked) {
    return wizardType == kWizardArchive && noChecked ? kButtonFinish : kButtonNext;
}

unsigned ArchiveSettingsButtons(bool anyCameraChecked) {
    return anyCameraChecked ? kButtonBack | kButtonNext : kButtonBack;
}

} // namespace taskowiz
