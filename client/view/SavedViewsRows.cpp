/*
 * Runs one query over Views and turns its rows into a list; a failed prepare or step gives an
 * empty list with the database's error text.
 */
#include "client/view/SavedViews.h"

#include "platform/db/SqliteDb.h"

std::vector<SavedView> ReadSavedViewsFrom(plat::SqliteDb& db, std::string* error) {
    std::vector<SavedView> views;
    plat::SqliteStatement select =
        db.Prepare("SELECT ID, ViewName, ViewSize FROM Views ORDER BY ViewName COLLATE NOCASE");
    if (!select.IsValid()) {
        if (error != nullptr) {
            *error = db.LastError();
        }
        return views;
    }
    for (;;) {
        const plat::SqliteStatement::StepResult step = select.Step();
        if (step == plat::SqliteStatement::StepResult::Done) {
            break;
        }
        if (step == plat::SqliteStatement::StepResult::Error) {
            // A damaged file: what was read so far is no list to show.
            if (error != nullptr) {
                *error = db.LastError();
            }
            views.clear();
            break;
        }
        std::string name = select.ColumnText(1);
        // The cut comes after the database has sorted, so names that differ only beyond the limit
        // keep the order of their full text. A name of 300 keeps its first 255.
        if (name.size() > kMaxViewNameChars) {
            name.resize(kMaxViewNameChars);
        }
        views.push_back({select.ColumnInt(0), std::move(name), select.ColumnInt(2)});
    }
    return views;
}
