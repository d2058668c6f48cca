#pragma once

#include "ui/PropertyPage.h"

#include <string>

namespace plat {
class RegBatch;
}

namespace kxviewer {

// "Appearance": the theme the player starts with next time ("Theme").
class CPageAppearance : public ui::PropertyPage {
public:
    static constexpr uint32_t kTemplateId = 106;
    static constexpr int kThemeComboId = 1225;

    explicit CPageAppearance(std::string settingsKey);

    // Adds the chosen theme (-1 without a choice) to the batch.
    void SaveSettings(plat::RegBatch& batch) const;

protected:
    bool OnInitDialog() override;

private:
    std::string m_settingsKey;
};

} // namespace kxviewer
