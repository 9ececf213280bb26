#pragma once
// Prepared statements kept for reuse by one connection. The page sends the same statement texts
// again and again (a bulk insert repeats one text per batch of rows), and preparing a statement
// with hundreds of parameters costs more than running it.
#include <sqlite3.h>

#include <cstddef>
#include <list>
#include <string>
#include <string_view>

namespace halvoren::framework::plugins {

class SqlStatementCache {
public:
    static constexpr std::size_t capacity = 32;

    SqlStatementCache() = default;
    SqlStatementCache(const SqlStatementCache&) = delete;
    SqlStatementCache& operator=(const SqlStatementCache&) = delete;
    ~SqlStatementCache() { clear(); }

    struct Hit {
        sqlite3_stmt* statement = nullptr;
        std::size_t length = 0;  // bytes of the text the statement was prepared from
    };

    // A statement prepared earlier from the text that starts `rest`. It must end in ";" or take
    // the whole of `rest`, so that the bytes that follow cannot change how it parses.
    Hit find(std::string_view rest) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            const std::string& text = it->text;
            if (!rest.starts_with(text) || (text.back() != ';' && rest.size() != text.size())) continue;
            entries_.splice(entries_.begin(), entries_, it);
            return {entries_.front().statement, text.size()};
        }
        return {};
    }

    // Takes ownership of a statement just prepared from `text`; the least recently used one goes.
    void keep(std::string_view text, sqlite3_stmt* statement) {
        entries_.push_front({std::string(text), statement});
        if (entries_.size() > capacity) {
            sqlite3_finalize(entries_.back().statement);
            entries_.pop_back();
        }
    }

    void clear() {
        for (auto& entry : entries_) sqlite3_finalize(entry.statement);
        entries_.clear();
    }

private:
    struct Entry {
        std::string text;
        sqlite3_stmt* statement;
    };
    std::list<Entry> entries_;
};

}  // namespace halvoren::framework::plugins
