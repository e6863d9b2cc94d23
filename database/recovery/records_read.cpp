// The records of killed deletes as a settling reads them, and how it tells its findings.

#include "database/recovery/settle.h"
#include "database/sql.h"
#include "common/run_error.h"
#include "common/trace.h"
#include "platform/sqlite/sqlite_driver.h"

#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace mdlCommon::settling {

using namespace mdlDataAccess;

Deletions readRecords(const QString& where, const QVariantList& values)
{
    Deletions deletions;
    std::vector<SetAsideRecord>& records = deletions.m_records;
    // In a fixed order, whatever order the table keeps its rows in: nothing a settling does may
    // depend on which record of a delete came first.
    QSqlQuery q = RunQuery("SELECT [Token], [Image #], [Path], [Aside], [Committed] FROM [Set Aside]" + where
                               + " ORDER BY [Token], [Image #], [Path], [Aside], [Committed]",
                           values);
    // A text is made from the bytes SQLite keeps, without a Qt value between (the other engine's
    // values as everywhere else); the records of one delete mostly follow one another, and share
    // its token.
    const sqlite::ColumnTexts texts(q);
    const auto text = [&](int field) {
        const std::optional<QByteArrayView> bytes = texts.text(field);
        return bytes ? QString::fromUtf8(*bytes) : TextOf(q.value(field));
    };
    // Where the order of the tokens falls back: the runs that are each in their order.
    std::vector<size_t> runs{0};
    while (q.next()) {
        QString token = text(0);
        if (!records.empty()) {
            if (records.back().token == token)
                token = records.back().token;
            else if (token < records.back().token)
                runs.push_back(records.size());
        }
        records.push_back({std::move(token), IntOf(q.value(1)), text(2), text(3), BoolOf(q.value(4))});
    }
    // The runs merged two by two into the other array and back, each keeping the records of a
    // token in the order read, until one is left (one merge of a few runs where they mostly follow
    // one another).
    runs.push_back(records.size());
    if (runs.size() > 2) {
        const auto byToken = [](const SetAsideRecord& a, const SetAsideRecord& b) { return a.token < b.token; };
        std::vector<SetAsideRecord> other(records.size());
        std::vector<SetAsideRecord>*from = &records, *to = &other;
        const auto at = [](std::vector<SetAsideRecord>* v, size_t i) { return std::make_move_iterator(v->begin() + qsizetype(i)); };
        while (runs.size() > 2) {
            std::vector<size_t> merged;
            size_t i = 0;
            for (; i + 2 < runs.size(); i += 2) {
                std::merge(at(from, runs[i]), at(from, runs[i + 1]), at(from, runs[i + 1]), at(from, runs[i + 2]),
                           to->begin() + qsizetype(runs[i]), byToken);
                merged.push_back(runs[i]);
            }
            if (i + 1 < runs.size()) {   // the last run, without another to merge with
                std::move(at(from, runs[i]), at(from, runs[i + 1]), to->begin() + qsizetype(runs[i]));
                merged.push_back(runs[i]);
            }
            merged.push_back(records.size());
            runs = std::move(merged);
            std::swap(from, to);
        }
        if (from != &records)
            records.swap(other);
    }
    for (size_t i = 0; i < records.size(); ++i) {
        if (i == 0 || records[i].token != records[i - 1].token)
            deletions.m_starts.push_back(i);
        else
            records[i].token = records[i - 1].token;
    }
    return deletions;
}

Records Deletions::of(const QString& token) const
{
    const auto at = std::lower_bound(m_starts.begin(), m_starts.end(), token,
                                     [&](size_t start, const QString& t) { return m_records[start].token < t; });
    if (at == m_starts.end() || m_records[*at].token != token)
        return {};
    return (*this)[size_t(at - m_starts.begin())];
}

void say(const QString& text)
{
    Findings findings;
    findings.say(text);
}

void trace(const QString& text)
{
    try {
        WriteTrace({"ResolveLeftDeletes", text});
    } catch (const RunError&) {
    }
}

void Findings::say(const QString& text)
{
    trace(text);
    const qsizetype before = m_lines.size();
    m_lines += text.toLocal8Bit();
    m_lines += '\n';
    if (m_lines.size() > kBlock && before > 0) {   // the lines before this one, as a block
        std::fwrite(m_lines.constData(), 1, size_t(before), stderr);
        m_lines.remove(0, before);
    }
    if (m_lines.size() >= kBlock)
        flush();
}

void Findings::flush()
{
    std::fwrite(m_lines.constData(), 1, size_t(m_lines.size()), stderr);
    m_lines.clear();
}

Findings::~Findings()
{
    if (!m_lines.isEmpty())
        flush();
}

QString folderOf(const QString& path) { return path.left(nameStart(path)); }

QString NoFileLeft(const SetAsideRecord& first)
{
    return "No file of a delete is in its folder any more; its records go (" + named(first) + ").";
}

QString named(const SetAsideRecord& r)
{
    return QString("image %1, %2 set aside as %3").arg(r.image).arg(r.path, r.aside);
}

} // namespace mdlCommon::settling
