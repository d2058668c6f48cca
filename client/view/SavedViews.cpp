/*
 * Picks the management database file to use, opens it for one call and closes it again. Reading
 * and deleting choose the file separately: ReadablePath settles for the shipped file, while
 * WritablePath first makes the copy, so the first delete also moves later reads to the copy.
 * Reading logs its failures, deleting just returns false.
 */
#include "client/view/SavedViews.h"

#include "client/core/LogFile.h"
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
    // The result of this call is not tested by itself: without the folder the copy below fails and
    // the path comes back empty.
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
    const std::string path = ReadablePath();
    if (path.empty()) {
        g_ExceptionsLog.Write("Saved views: no %s in the data or program folder", kDatabaseName);
        return {};
    }
    plat::SqliteDb db;
    if (!db.OpenReadOnly(path)) {
        g_ExceptionsLog.Write("Saved views: %s cannot be opened: %s", path.c_str(), db.LastError().c_str());
        return {};
    }
    // An empty error is what tells an empty Views table from a failed read, so a table without
    // rows logs nothing.
    std::string error;
    std::vector<SavedView> views = ReadSavedViewsFrom(db, &error);
    if (!error.empty()) {
        g_ExceptionsLog.Write("Saved views: %s cannot be read: %s", path.c_str(), error.c_str());
    }
    return views;
}

bool DeleteSavedView(int64_t id) {
    const std::string path = WritablePath();
    plat::SqliteDb db;
    if (path.empty() || !db.Open(path, false)) {
        return false;
    }
    // Done is also the answer when no row has the id, so deleting the same view twice succeeds
    // both times.
    plat::SqliteStatement remove = db.Prepare("DELETE FROM Views WHERE ID = ?");
    return remove.IsValid() && remove.BindInt(1, id) && remove.Step() == plat::SqliteStatement::StepResult::Done;
}

int SavedViewImage(int64_t viewSize) {
    // Size 3 gives image 3, while -1 and 10 both give 9.
    return viewSize >= 0 && viewSize <= 9 ? static_cast<int>(viewSize) : 9;
}
