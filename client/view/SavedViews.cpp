#include "client/view/SavedViews.h"

#include "client/core/ModulePath.h"
#include "client/directory/ListFolders.h"
#include "platform/db/SqliteDb.h"
#include "platform/file/FileSystem.h"

#include <filesystem>

namespace {

constexpr const char* kDatabaseName = "management.db";

std::string ReadablePath() {
    const std::string copy = DataViewsDatabasePath();
    if (!copy.empty() && plat::FileExists(copy)) {
        return copy;
    }
    const std::string shipped = ShippedViewsDatabasePath();
    return plat::FileExists(shipped) ? shipped : std::string();
}

// The data folder's copy, made from the shipped file when missing.
std::string WritablePath() {
    const std::string copy = DataViewsDatabasePath();
    if (copy.empty()) {
        return {};
    }
    if (plat::FileExists(copy)) {
        return copy;
    }
    const std::string shipped = ShippedViewsDatabasePath();
    if (!plat::FileExists(shipped)) {
        return {};
    }
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(copy).parent_path(), ec);
    if (!std::filesystem::copy_file(shipped, copy, std::filesystem::copy_options::skip_existing, ec) || ec) {
        return {};
    }
    return copy;
}

} // namespace

std::string ShippedViewsDatabasePath() {
    return GetModuleFolder() + "/Ocx/Data/" + kDatabaseName;
}

std::string DataViewsDatabasePath() {
    const std::string folder = ListDataFolder();
    return folder.empty() ? std::string() : folder + "/" + kDatabaseName;
}

std::vector<SavedView> ReadSavedViews() {
    std::vector<SavedView> views;
    const std::string path = ReadablePath();
    plat::SqliteDb db;
    if (path.empty() || !db.Open(path, false)) {
        return views;
    }
    plat::SqliteStatement select = db.Prepare("SELECT ID, ViewName, ViewSize FROM Views ORDER BY ViewName");
    while (select.IsValid() && select.Step() == plat::SqliteStatement::StepResult::Row) {
        views.push_back({select.ColumnInt(0), select.ColumnText(1), select.ColumnInt(2)});
    }
    return views;
}

bool DeleteSavedView(int64_t id) {
    const std::string path = WritablePath();
    plat::SqliteDb db;
    if (path.empty() || !db.Open(path, false)) {
        return false;
    }
    plat::SqliteStatement remove = db.Prepare("DELETE FROM Views WHERE ID = ?");
    return remove.IsValid() && remove.BindInt(1, id) && remove.Step() == plat::SqliteStatement::StepResult::Done;
}

int SavedViewImage(int64_t viewSize) {
    return viewSize >= 0 && viewSize <= 9 ? static_cast<int>(viewSize) : 9;
}
