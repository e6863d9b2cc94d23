#pragma once
// A connection of the document database for a worker thread of its own.

#include <QSqlError>
#include <memory>

namespace mdlDataAccess {

namespace detail {
struct OwnConnection;
}

// A connection of a worker thread's own (a connection serves only the thread that opened it).
// Made on the program's thread, it takes the connection settings in force then; open() on the
// worker thread opens it, and from then on the database procedures of that thread (RunQuery,
// RunChange, the transactions, a Catalog, OpenConnection and ConnectionOpen) use it in place of
// the shared connection: OpenConnection and CloseConnection leave it open (CloseConnection ends
// its transaction), and LastSql stays the program thread's. It is closed when it goes, which
// must be on the thread that opened it.
class ThreadConnection {
public:
    ThreadConnection();
    // Of the database the thread that makes it uses now: its own connection's, when it has one
    // (which may have been made before the settings in force changed), else the settings in force.
    struct OfThisThread {};
    explicit ThreadConnection(OfThisThread);
    ~ThreadConnection();
    ThreadConnection(const ThreadConnection&) = delete;
    ThreadConnection& operator=(const ThreadConnection&) = delete;
    // False, with the reason in `failure`, when it cannot be opened (the thread then has none).
    bool open(QSqlError* failure = nullptr);

private:
    std::unique_ptr<detail::OwnConnection> m_own;
};

} // namespace mdlDataAccess
