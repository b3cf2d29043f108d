// `localStorage`: one SQLite database in the runtime's web-storage folder,
// shared by every runtime given the same folder. Opened (and the folder
// created) on first use; statements use bound parameters; a busy timeout lets
// several runtimes write in turn. The folder's storage holds at most
// `kWebStorageQuota` bytes of keys and values.

#include <sqlite3.h>

#include "platform/js_runtime/src/runtime_impl.h"

namespace js_runtime {
namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr const char* kFileName = "local_storage.sqlite3";

sqlite3* open_storage(RuntimeImpl& rt) {
    if (rt.storage_db) return rt.storage_db;
    if (!rt.storage_dir) throw ScriptError(ErrorKind::Error, "Web storage is not available");
    std::error_code ec;
    std::filesystem::create_directories(*rt.storage_dir, ec);
    if (ec)
        throw ScriptError(ErrorKind::Error, "Could not create the web storage folder \"" + rt.storage_dir->string() +
                                                "\": " + ec.message());
    std::string path = (*rt.storage_dir / kFileName).string();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw ScriptError(ErrorKind::Error, "Could not open web storage: " + message);
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    char* error = nullptr;
    // `usage` keeps the bytes of every key and value, kept by triggers so that
    // every writer of the file (every runtime on the folder) counts the same;
    // a file made before it existed gets it from the data it holds.
    if (sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL;"
                     "BEGIN IMMEDIATE;"
                     "CREATE TABLE IF NOT EXISTS data (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);"
                     "CREATE TABLE IF NOT EXISTS usage (id INTEGER PRIMARY KEY CHECK (id = 0), bytes INTEGER NOT NULL);"
                     "INSERT OR IGNORE INTO usage (id, bytes) SELECT 0, coalesce(sum("
                     "  length(CAST(key AS BLOB)) + length(CAST(value AS BLOB))), 0) FROM data;"
                     "CREATE TRIGGER IF NOT EXISTS usage_insert AFTER INSERT ON data BEGIN UPDATE usage SET bytes = "
                     "  bytes + length(CAST(NEW.key AS BLOB)) + length(CAST(NEW.value AS BLOB)); END;"
                     "CREATE TRIGGER IF NOT EXISTS usage_update AFTER UPDATE ON data BEGIN UPDATE usage SET bytes = "
                     "  bytes - length(CAST(OLD.key AS BLOB)) - length(CAST(OLD.value AS BLOB))"
                     "  + length(CAST(NEW.key AS BLOB)) + length(CAST(NEW.value AS BLOB)); END;"
                     "CREATE TRIGGER IF NOT EXISTS usage_delete AFTER DELETE ON data BEGIN UPDATE usage SET bytes = "
                     "  bytes - length(CAST(OLD.key AS BLOB)) - length(CAST(OLD.value AS BLOB)); END;"
                     "COMMIT;",
                     nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        sqlite3_close(db);
        throw ScriptError(ErrorKind::Error, "Could not open web storage: " + message);
    }
    rt.storage_db = db;
    return db;
}

// One prepared statement with its parameters bound, finalised on scope exit.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) fail();
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement& bind(int index, const std::string& text) {
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int index, std::int64_t value) {
        sqlite3_bind_int64(stmt_, index, value);
        return *this;
    }
    // True while there is a row.
    bool step() {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) fail();
        return false;
    }
    std::string text(int column) {
        auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return data ? std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))) : "";
    }
    std::int64_t integer(int column) { return sqlite3_column_int64(stmt_, column); }

private:
    [[noreturn]] void fail() {
        throw ScriptError(ErrorKind::Error, std::string("Web storage: ") + sqlite3_errmsg(db_));
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// A write transaction that rolls back unless committed.
class Transaction {
public:
    explicit Transaction(sqlite3* db) : db_(db) { Statement(db, "BEGIN IMMEDIATE").step(); }
    ~Transaction() {
        if (db_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit() {
        Statement(db_, "COMMIT").step();
        db_ = nullptr;
    }

private:
    sqlite3* db_;
};

// Stores the item unless that would take the folder's storage past the quota
// and make it larger than it is; the text of the refusal when it does.
std::optional<std::string> store_item(sqlite3* db, const std::string& key, const std::string& value) {
    Transaction transaction(db);
    auto number = [db](const char* sql, const std::string* key) -> std::int64_t {
        Statement query(db, sql);
        if (key) query.bind(1, *key);
        return query.step() ? query.integer(0) : 0;
    };
    const std::int64_t total = number("SELECT bytes FROM usage", nullptr);
    const std::int64_t old_bytes =
        number("SELECT length(CAST(key AS BLOB)) + length(CAST(value AS BLOB)) FROM data WHERE key = ?1", &key);
    const auto new_bytes = static_cast<std::int64_t>(key.size() + value.size());
    const std::int64_t after = total - old_bytes + new_bytes;
    if (after > static_cast<std::int64_t>(kWebStorageQuota) && new_bytes > old_bytes)
        return "Setting the value of '" + key + "' exceeded the quota of " + std::to_string(kWebStorageQuota >> 20) +
               " MB";
    Statement(db,
              "INSERT INTO data (key, value) VALUES (?1, ?2) "
              "ON CONFLICT(key) DO UPDATE SET value = excluded.value")
        .bind(1, key)
        .bind(2, value)
        .step();
    transaction.commit();
    return std::nullopt;
}

}  // namespace

void add_storage_ops(std::vector<OpDecl>& ops) {
    ops.push_back(OpDecl::sync_op("storage_get", [](OpCall& call) {
        std::string key = call.string(0);
        Statement stmt(open_storage(call.impl()), "SELECT value FROM data WHERE key = ?1");
        if (stmt.bind(1, key).step()) call.set_return(std::string_view(stmt.text(0)));
    }));
    // null when stored; the refusal's text when over the quota (the script throws).
    ops.push_back(OpDecl::sync_op("storage_set", [](OpCall& call) {
        std::string key = call.string(0);
        std::string value = call.string(1);
        if (auto refused = store_item(open_storage(call.impl()), key, value))
            call.set_return(std::string_view(*refused));
    }));
    ops.push_back(OpDecl::sync_op("storage_remove", [](OpCall& call) {
        std::string key = call.string(0);
        Statement(open_storage(call.impl()), "DELETE FROM data WHERE key = ?1").bind(1, key).step();
    }));
    ops.push_back(OpDecl::sync_op(
        "storage_clear", [](OpCall& call) { Statement(open_storage(call.impl()), "DELETE FROM data").step(); }));
    ops.push_back(OpDecl::sync_op("storage_key", [](OpCall& call) {
        double index = call.arg(0)->IsNumber() ? call.arg(0).As<v8::Number>()->Value() : -1;
        if (!(index >= 0) || index > 9.0e15) return;  // null
        Statement stmt(open_storage(call.impl()), "SELECT key FROM data ORDER BY rowid LIMIT 1 OFFSET ?1");
        if (stmt.bind(1, static_cast<std::int64_t>(index)).step()) call.set_return(std::string_view(stmt.text(0)));
    }));
    ops.push_back(OpDecl::sync_op("storage_length", [](OpCall& call) {
        Statement stmt(open_storage(call.impl()), "SELECT count(*) FROM data");
        call.set_return(stmt.step() ? static_cast<double>(stmt.integer(0)) : 0.0);
    }));
}

void close_storage(RuntimeImpl& rt) {
    if (rt.storage_db) sqlite3_close_v2(rt.storage_db);
    rt.storage_db = nullptr;
}

}  // namespace js_runtime
