#pragma once

#include <optional>

// The wizard sheet's pages, the page each wizard type starts on with its
// header texts, and which wizard buttons the pages offer.
namespace taskowiz {

enum Page : int {
    kPageHaveArchive = 0,
    kPageStartTime = 1,
    kPageEndTime = 2,
    kPageArchiveSettings = 3,
    kPageArchiveProgress = 4,
    kPageAnotherArchive = 5,
    kPageWriter = 6,
    kPageDiscContents = 7,
    kPageInsertMedia = 8,
    kPageBurn = 9,
    kPageCount = 10,
};

inline constexpr int kWizardPlay = 1;
inline constexpr int kWizardDisc = 2;
inline constexpr int kWizardArchive = 3;
inline constexpr int kWizardFileDisc = 6;

// Wizard button flags (the sheet's).
inline constexpr unsigned kButtonBack = 1;
inline constexpr unsigned kButtonNext = 2;
inline constexpr unsigned kButtonFinish = 4;
inline constexpr unsigned kButtonDisabledFinish = 8;

// Headers of the two date pages: their own (Defaults), the play wizard's
// subtitle (Play), or the start and end titles of a time span (Span).
enum class DateHeaders { Defaults, Play, Span };

struct StartChoice {
    int page = kPageHaveArchive;
    DateHeaders headers = DateHeaders::Defaults;
    friend bool operator==(const StartChoice&, const StartChoice&) = default;
};
StartChoice StartFor(int wizardType);

// The date page's buttons for the chosen time; none for a wizard type that
// leaves them alone.
std::optional<unsigned> DatePageButtons(int wizardType, bool startPage, bool inRecording, bool inArchive);

// The another-archive page: Finish in the archive wizard with "No", else Next.
unsigned AnotherArchiveButtons(int wizardType, bool noChecked);

// The archive settings page: Back and Next once a camera is chosen.
unsigned ArchiveSettingsButtons(bool anyCameraChecked);

} // namespace taskowiz
