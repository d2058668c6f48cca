#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {
class SqliteDb;
}

// The saved camera views of the management database (table Views). The
// program ships the database in its folder ("Ocx/Data/management.db"), which
// is never written; a change goes to the copy in the data folder, made from
// the shipped file when there is none yet. Reads take the copy when there is
// one, else the shipped file.
struct SavedView {
    int64_t id = 0;
    std::string name;
    int64_t size = 0; // the layout type of the view
};

std::string ShippedViewsDatabasePath();
// Empty when the program has no data folder.
std::string DataViewsDatabasePath();

inline constexpr size_t kMaxViewNameChars = 255;

// Every row of Views ordered by name ignoring letter case, names cut at 255
// characters; empty (and one line in the exceptions log) when there is no
// database, no table or column, or the file is damaged. The file is opened
// for reading only.
std::vector<SavedView> ReadSavedViews();
// The same from an open database; error receives why nothing was read.
std::vector<SavedView> ReadSavedViewsFrom(plat::SqliteDb& db, std::string* error);
// Deletes the Views rows of this id in the data folder's copy; false when
// there is no copy to change or the delete failed.
bool DeleteSavedView(int64_t id);

// The image of a view in the list: its size as a layout type 0..9, else 9.
int SavedViewImage(int64_t viewSize);
