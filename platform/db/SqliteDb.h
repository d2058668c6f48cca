#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A thin RAII layer over sqlite3 for the databases the product kept in Access
// files. Values reach SQL only through bound parameters of prepared
// statements; Exec is for fixed statements (schema, transactions).
namespace plat {

class SqliteStatement;

class SqliteDb {
public:
    SqliteDb() = default;
    ~SqliteDb();
    SqliteDb(SqliteDb&& other) noexcept;
    SqliteDb& operator=(SqliteDb&& other) noexcept;
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    // Opens an existing database for reading and writing; with create, a
    // missing file is created. False on failure (LastError tells why).
    bool Open(const std::string& path, bool create);
    // Opens an existing database for reading only: nothing this connection
    // does can change the file.
    bool OpenReadOnly(const std::string& path);
    // A read-only database held in memory, made from a copy of a database
    // file's bytes. False when sqlite refuses them.
    bool OpenFromBytes(std::span<const uint8_t> bytes);
    // Closes the connection (statements must be gone first). False when
    // sqlite could not close it cleanly.
    bool Close();
    bool IsOpen() const { return m_db != nullptr; }

    // Runs one or more fixed SQL statements. False on error.
    bool Exec(std::string_view sql);
    // A prepared statement; an unprepared one (IsValid false) on error.
    SqliteStatement Prepare(std::string_view sql);

    // Names of a table's columns in order; empty when the table is missing.
    std::vector<std::string> TableColumns(std::string_view table);

    const std::string& LastError() const { return m_lastError; }

private:
    friend class SqliteStatement;
    bool OpenWithFlags(const std::string& path, int flags);
    void NoteError();

    sqlite3* m_db = nullptr;
    std::string m_lastError;
};

class SqliteStatement {
public:
    enum class StepResult { Row, Done, Error };

    SqliteStatement() = default;
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool IsValid() const { return m_stmt != nullptr; }

    // Parameters are numbered from 1. False on error.
    bool BindInt(int index, int64_t value);
    bool BindText(int index, std::string_view text);
    bool BindBlob(int index, std::span<const uint8_t> bytes);
    bool BindNull(int index);

    StepResult Step();
    // Ready for another Step with new bindings.
    bool Reset();

    int ColumnCount() const;
    bool ColumnIsNull(int column) const;
    int64_t ColumnInt(int column) const;
    std::string ColumnText(int column) const;
    std::vector<uint8_t> ColumnBlob(int column) const;

private:
    friend class SqliteDb;
    SqliteStatement(SqliteDb* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}
    bool Check(int rc);

    SqliteDb* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};

// Runs a statement list inside BEGIN/COMMIT; a transaction that was not
// committed is rolled back when the guard goes away.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDb& db);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    bool IsActive() const { return m_active; }
    bool Commit();

private:
    SqliteDb& m_db;
    bool m_active = false;
};

} // namespace plat
