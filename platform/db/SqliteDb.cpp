/*
 * Gives sqlite connections, prepared statements and transactions owners that release them on
 * destruction. The ways to open a database meet in OpenWithFlags, which first drops the connection
 * held so far. Prepare hands out statements that keep a plain pointer to their SqliteDb, through
 * which a failed bind or step leaves its message in the shared m_lastError. A SqliteDb must
 * therefore stay in place and outlive its statements.
 */
#include "platform/db/SqliteDb.h"

#include <cstring>

#include <sqlite3.h>

#include <utility>

namespace plat {

SqliteDb::~SqliteDb() {
    Close();
}

SqliteDb::SqliteDb(SqliteDb&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_lastError(std::move(other.m_lastError)) {}

SqliteDb& SqliteDb::operator=(SqliteDb&& other) noexcept {
    if (this != &other) {
        Close();
        m_db = std::exchange(other.m_db, nullptr);
        m_lastError = std::move(other.m_lastError);
    }
    return *this;
}

bool SqliteDb::Open(const std::string& path, bool create) {
    // NOMUTEX turns off sqlite's own locking, so a connection and its statements may be used by
    // one thread at a time.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (create) {
        flags |= SQLITE_OPEN_CREATE;
    }
    return OpenWithFlags(path, flags);
}

bool SqliteDb::OpenReadOnly(const std::string& path) {
    return OpenWithFlags(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
}

bool SqliteDb::OpenFromBytes(std::span<const uint8_t> bytes) {
    // This empty database is only a host: sqlite3_deserialize puts the copied bytes in its place,
    // and the READONLY flag given there is what refuses writes.
    if (!OpenWithFlags(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX)) {
        return false;
    }
    // sqlite takes ownership of a buffer from its own allocator.
    const sqlite3_int64 size = static_cast<sqlite3_int64>(bytes.size());
    // sqlite3_malloc64(0) returns null, which would look like a lack of memory, so empty input
    // still asks for one byte while size stays 0.
    auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(bytes.empty() ? 1 : bytes.size()));
    if (copy == nullptr) {
        Close();
        return false;
    }
    if (!bytes.empty()) {
        std::memcpy(copy, bytes.data(), bytes.size());
    }
    // With FREEONCLOSE sqlite frees copy even when this call fails, so freeing it in the error
    // branch would be a double free.
    const int rc = sqlite3_deserialize(m_db, "main", copy, size, size,
                                       SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY);
    if (rc != SQLITE_OK) {
        m_lastError = sqlite3_errstr(rc);
        Close();
        return false;
    }
    return true;
}

bool SqliteDb::OpenWithFlags(const std::string& path, int flags) {
    Close();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle. It owns the message, so the text is copied
        // before the handle is closed.
        m_lastError = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        return false;
    }
    m_db = db;
    sqlite3_extended_result_codes(m_db, 1);
    // A database locked by another process is waited for briefly, not failed at once.
    sqlite3_busy_timeout(m_db, 5000);
    // Later successful calls leave an older message standing, so a non-empty LastError does not by
    // itself mean that the last call failed.
    m_lastError.clear();
    return true;
}

bool SqliteDb::Close() {
    if (!m_db) {
        return true;
    }
    // While statements are unfinalised this returns SQLITE_BUSY and the handle stays usable, so
    // its message can still be read. Even when Close returns false, the object no longer holds a
    // connection.
    const int rc = sqlite3_close(m_db);
    if (rc != SQLITE_OK) {
        m_lastError = sqlite3_errmsg(m_db);
        // Statements still open: let sqlite close once they are finalised.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        return false;
    }
    m_db = nullptr;
    return true;
}

void SqliteDb::NoteError() {
    m_lastError = m_db ? sqlite3_errmsg(m_db) : "database not open";
}

bool SqliteDb::Exec(std::string_view sql) {
    if (!m_db) {
        NoteError();
        return false;
    }
    // sqlite3_exec reads up to a terminating zero, which a string_view need not have.
    const std::string text(sql);
    char* message = nullptr;
    // Execution stops at the first failing statement; the effects of earlier ones in the same text
    // remain unless a transaction undoes them.
    const int rc = sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        m_lastError = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        return false;
    }
    return true;
}

SqliteStatement SqliteDb::Prepare(std::string_view sql) {
    if (!m_db) {
        NoteError();
        return {};
    }
    sqlite3_stmt* stmt = nullptr;
    // The length is passed, so sql needs no terminator. Only the first statement in it is
    // compiled. Text holding just blanks or a comment gives SQLITE_OK with a null stmt, hence the
    // second test below.
    const int rc = sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK || !stmt) {
        NoteError();
        sqlite3_finalize(stmt);
        return {};
    }
    return SqliteStatement(this, stmt);
}

std::vector<std::string> SqliteDb::TableColumns(std::string_view table) {
    std::vector<std::string> columns;
    SqliteStatement stmt = Prepare("SELECT name FROM pragma_table_info(?1) ORDER BY cid");
    if (!stmt.IsValid() || !stmt.BindText(1, table)) {
        return columns;
    }
    while (stmt.Step() == SqliteStatement::StepResult::Row) {
        columns.push_back(stmt.ColumnText(0));
    }
    return columns;
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(m_stmt);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_stmt(std::exchange(other.m_stmt, nullptr)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_db = std::exchange(other.m_db, nullptr);
        m_stmt = std::exchange(other.m_stmt, nullptr);
    }
    return *this;
}

bool SqliteStatement::Check(int rc) {
    if (rc == SQLITE_OK) {
        return true;
    }
    if (m_db) {
        m_db->NoteError();
    }
    return false;
}

bool SqliteStatement::BindInt(int index, int64_t value) {
    return m_stmt && Check(sqlite3_bind_int64(m_stmt, index, value));
}

bool SqliteStatement::BindText(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes sqlite copy the text during the call, so the caller's buffer may go
    // before Step runs.
    return m_stmt &&
           Check(sqlite3_bind_text64(m_stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

bool SqliteStatement::BindBlob(int index, std::span<const uint8_t> bytes) {
    // A zero-length blob stays a blob (not NULL): sqlite needs a non-null pointer for that.
    static const uint8_t kEmpty = 0;
    const void* data = bytes.empty() ? &kEmpty : bytes.data();
    return m_stmt && Check(sqlite3_bind_blob64(m_stmt, index, data, bytes.size(), SQLITE_TRANSIENT));
}

bool SqliteStatement::BindNull(int index) {
    return m_stmt && Check(sqlite3_bind_null(m_stmt, index));
}

SqliteStatement::StepResult SqliteStatement::Step() {
    if (!m_stmt) {
        return StepResult::Error;
    }
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        return StepResult::Row;
    }
    if (rc == SQLITE_DONE) {
        return StepResult::Done;
    }
    if (m_db) {
        m_db->NoteError();
    }
    return StepResult::Error;
}

bool SqliteStatement::Reset() {
    // sqlite3_reset repeats the error of a failed last Step; Reset then returns false and the old
    // bindings stay.
    return m_stmt && Check(sqlite3_reset(m_stmt)) && Check(sqlite3_clear_bindings(m_stmt));
}

int SqliteStatement::ColumnCount() const {
    return m_stmt ? sqlite3_column_count(m_stmt) : 0;
}

bool SqliteStatement::ColumnIsNull(int column) const {
    // Ask this before reading the value: a converting read leaves the column type undefined.
    return !m_stmt || sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

int64_t SqliteStatement::ColumnInt(int column) const {
    return m_stmt ? sqlite3_column_int64(m_stmt, column) : 0;
}

std::string SqliteStatement::ColumnText(int column) const {
    if (!m_stmt) {
        return {};
    }
    // The text call must come first, as it may convert the value, and the byte count then refers
    // to the converted form.
    const auto* text = sqlite3_column_text(m_stmt, column);
    const int size = sqlite3_column_bytes(m_stmt, column);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size)) : std::string();
}

std::vector<uint8_t> SqliteStatement::ColumnBlob(int column) const {
    if (!m_stmt) {
        return {};
    }
    const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(m_stmt, column));
    const int size = sqlite3_column_bytes(m_stmt, column);
    return data ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>();
}

SqliteTransaction::SqliteTransaction(SqliteDb& db) : m_db(db) {
    // IMMEDIATE takes the write lock now rather than at the first write. If it fails, as it does
    // inside another transaction, m_active stays false and the destructor leaves the outer
    // transaction alone.
    m_active = m_db.Exec("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
    if (m_active) {
        m_db.Exec("ROLLBACK");
    }
}

bool SqliteTransaction::Commit() {
    if (!m_active) {
        return false;
    }
    // A failed COMMIT keeps m_active set, so the caller can try again or let the destructor roll
    // back.
    if (!m_db.Exec("COMMIT")) {
        return false;
    }
    m_active = false;
    return true;
}

} // namespace plat
