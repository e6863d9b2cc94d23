#pragma once
// A failure inside a procedure's body: the run time's error number and description, or those of
// the layer that failed (database provider, image engine). The procedure's boundary shows it.

#include <QString>
#include <exception>

struct RunError : std::exception {
    qint32 number = 0;
    QString description;

    RunError(qint32 n, QString d) : number(n), description(std::move(d)) {}
    // The run time's own failures, with their usual descriptions.
    explicit RunError(qint32 n);

    const char* what() const noexcept override;

    static QString standardDescription(qint32 n);

private:
    mutable QByteArray m_what;
};

// The run time's error numbers the system meets.
namespace rt {
constexpr qint32 InvalidCall = 5;
constexpr qint32 Overflow = 6;
constexpr qint32 OutOfMemory = 7;
constexpr qint32 SubscriptOutOfRange = 9;
constexpr qint32 TypeMismatch = 13;
constexpr qint32 BadFileNumber = 52;
constexpr qint32 FileNotFound = 53;
constexpr qint32 FileAlreadyExists = 58;
constexpr qint32 PermissionDenied = 70;
constexpr qint32 PathFileAccess = 75;
constexpr qint32 PathNotFound = 76;
constexpr qint32 InvalidUseOfNull = 94;
constexpr qint32 NoSuchMember = 438;
} // namespace rt
