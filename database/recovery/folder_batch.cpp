// What a pass reads of the deletes of one folder at once: the Images rows of their documents.

#include "database/kept_statement.h"
#include "database/listing.h"
#include "database/recovery/left_deletes.h"
#include "database/recovery/settle.h"
#include "database/sql.h"
#include "common/image_names.h"
#include "platform/sys/paths.h"
#include "platform/sqlite/sqlite_driver.h"

#include <QSqlQuery>

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace mdlCommon::settling {

namespace {

thread_local FolderBatch* t_batch = nullptr;

// The parameters of one statement over many rows (PostgreSQL and SQLite take far more).
constexpr size_t kValuesAQuery = 500;
// The rows a pass reads again before it removes a file: those of the next deletes of the folder,
// so many at a time, for so long (ms) at most.
constexpr size_t kNowAQuery = 200;
constexpr qint64 kNowMs = 100;

// The query of the Images rows of `n` documents: a kept statement of so many places, each query
// of a folder's deletes bound into it (a batch of fewer repeats its last number).
QString rowsQuery(size_t n)
{
    QString text = "SELECT [Image #], [Path], [Type] FROM [Images] WHERE [Image #] IN (?";
    for (size_t i = 1; i < n; ++i)
        text += ", ?";
    return text + ")";
}

} // namespace

QStringList RowFilesOf(qint32 image, const QString& folder, const QString& type)
{
    // As GetPath joins them, without its procedure frame (a pass names thousands of them).
    const bool separated = !folder.isEmpty() && (folder.back() == '/' || folder.back() == '\\');
    const QString separator = separated ? QString() : folder.contains('\\') && !folder.contains('/') ? QString("\\") : QString("/");
    const QString name = "TR" + ImageNameTail(image, type);
    const QString tr = mdlDataAccess::detail::RecordedPath(sys::nativePath(folder + separator + name));
    // The OR name is made the same way (the folder alone decides where it leads): it differs in
    // its first letter only.
    QString other = tr;
    if (tr.endsWith(name))
        other[tr.size() - name.size()] = 'O';
    else
        other = mdlDataAccess::detail::RecordedPath(sys::nativePath(folder + separator + "OR" + name.mid(2)));
    return {tr, other};
}

namespace {

// Reads the Images rows of `images` (at most as many as `query` has places) into `rows` (one not
// present for no row).
void readRows(mdlDataAccess::detail::KeptStatement& query, size_t places, std::vector<qint32>::const_iterator from,
              std::vector<qint32>::const_iterator to, std::unordered_map<qint32, FolderBatch::Row>& rows)
{
    using namespace mdlDataAccess;
    int place = 0;
    for (auto it = from; it != to; ++it) {
        query.bind(place++, *it);
        rows[*it];   // no row: not present
    }
    while (size_t(place) < places)
        query.bind(place++, *(to - 1));
    // The documents of a folder mostly share the row's folder and type: their texts are made once,
    // and the files of a row only when they are asked for.
    detail::RepeatedColumn folder, type;
    query.select([&](const QSqlQuery& q) {
        const sqlite::ColumnTexts texts(q);
        rows[IntOf(q.value(0))] = {true, folder.value(texts, q, 1, TextOf), type.value(texts, q, 2, TextOf), {}};
    });
}

std::optional<QStringList> filesOf(const std::unordered_map<qint32, FolderBatch::Row>& rows, qint32 image)
{
    const auto it = rows.find(image);
    if (it == rows.end())
        return std::nullopt;
    if (!it->second.present)
        return QStringList();
    return it->second.files.isEmpty() ? RowFilesOf(image, it->second.folder, it->second.type) : it->second.files;
}

} // namespace

FolderBatch::FolderBatch(const std::vector<qint32>& images)
    : m_images(images), m_nowQuery(std::make_unique<mdlDataAccess::detail::KeptStatement>(rowsQuery(kNowAQuery))), m_outer(t_batch)
{
    m_rows.reserve(images.size());
    m_place.reserve(images.size());
    if (!images.empty()) {
        const size_t places = std::min(images.size(), kValuesAQuery);
        mdlDataAccess::detail::KeptStatement query(rowsQuery(places));
        for (size_t first = 0; first < images.size(); first += kValuesAQuery)
            readRows(query, places, images.begin() + qsizetype(first),
                     images.begin() + qsizetype(std::min(images.size(), first + kValuesAQuery)), m_rows);
    }
    // Made here, beside the folder's listing (see readBatch), rather than as each delete is settled.
    for (auto& [image, row] : m_rows)
        if (row.present)
            row.files = RowFilesOf(image, row.folder, row.type);
    for (size_t i = 0; i < images.size(); ++i)
        m_place.emplace(images[i], i);
    t_batch = this;
}

std::optional<QStringList> FolderBatch::rowFilesNow(qint32 image, bool* asked)
{
    const auto place = m_place.find(image);
    const bool ask = place != m_place.end() && (!m_now.count(image) || !m_nowRead.isValid() || m_nowRead.elapsed() >= kNowMs);
    if (asked)
        *asked = ask;
    if (place == m_place.end())
        return std::nullopt;
    if (ask) {
        m_now.clear();
        const size_t first = place->second, last = std::min(m_images.size(), first + kNowAQuery);
        readRows(*m_nowQuery, kNowAQuery, m_images.begin() + qsizetype(first), m_images.begin() + qsizetype(last), m_now);
        m_nowRead.start();
    }
    return filesOf(m_now, image);
}

FolderBatch::~FolderBatch() { t_batch = m_outer; }

FolderBatch* FolderBatch::current() { return t_batch; }

std::optional<QStringList> FolderBatch::rowFiles(qint32 image) const { return filesOf(m_rows, image); }

} // namespace mdlCommon::settling
