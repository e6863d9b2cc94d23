#pragma once
// The programs' side of the drawing helper (quorva-render), for PDF files (the PDF module) and TIFF
// files (TiffReader): one helper per open document, taken from those the process keeps idle or
// started, and started again after a page ended it; the processor time of every helper the
// document had (from when it had it) is its drawing's cost, bounded as a whole (DrawingBudget). A helper whose
// document ended without a refusal, a limit, a damaged page or any answer short of a clean one
// is kept idle for the next document; any other is ended. Internal.

#include "platform/image/tiff_io.h"

#include <QImage>
#include <QList>
#include <QPair>
#include <QMutex>
#include <QSizeF>
#include <QString>
#include <optional>

#include <sys/types.h>

namespace img::detail {

struct RenderRequest;
struct RenderReply;

// The helpers a process keeps idle, each of which let its last document go: one at most. One per
// process (processHelpers()), shared by the engine and the PDF module; a helper kept by a process
// is never used by a child it forked.
class HelperPool {
public:
    struct Idle {
        pid_t pid = -1;
        int socket = -1;
        int block = -1;
        pid_t owner = -1;   // the process that keeps it
    };
    HelperPool() = default;
    HelperPool(const HelperPool&) = delete;
    HelperPool& operator=(const HelperPool&) = delete;
    // An idle helper of this process, if there is one.
    std::optional<Idle> take();
    // Kept when there is room, else ended.
    void give(Idle helper);

private:
    QMutex m_lock;
    std::optional<Idle> m_idle;
};

// The process's pool (the engine's; the PDF module is handed it).
HelperPool* processHelpers();

// A reader's reason with every descriptor path it names (/proc/self/fd/N: the program's opening,
// or the helper's own) said as `path`, the document the user knows.
QString namingDocument(QString why, const QString& path);

// The processor time the pages of one document may take (render_protocol.h): the pages drawn share
// the document's budget with the reading of the document, and each page drawn adds to it. A page
// that is not drawn (refused for its time, its memory or its count, or damaged) is not charged to
// that budget: it costs the pages after it nothing. Its time counts towards the document's ceiling
// all the same, so that a document whose every page is refused at a page's limit takes no more
// than a document may, however many pages it has.
class DrawingBudget {
public:
    // The processor time the next page may take when the document has taken `spent` in all
    // (reading it, and every page asked for); a page is not tried with less than a second.
    double left(double spent) const;
    // Whether a page was asked for before the next one.
    bool asked() const { return m_pagesDrawn > 0 || m_pagesRefused > 0; }
    // The page asked for took `seconds`, and was drawn or not.
    void charge(double seconds, bool drawn);

private:
    int m_pagesDrawn = 0;
    int m_pagesRefused = 0;
    double m_refusedSeconds = 0;   // of the pages not drawn
};

class RenderClient {
public:
    // `pool`: where an idle helper is taken from and a helper is left at the end (none: every
    // helper is started for the document, and ended with it).
    RenderClient(QString helper, QString path, HelperPool* pool = nullptr);
    ~RenderClient();
    RenderClient(const RenderClient&) = delete;
    RenderClient& operator=(const RenderClient&) = delete;

    // The document as the helper opens it; std::nullopt with why in `failed` when it could not
    // read the file within the limits (or could not answer).
    struct Opened {
        int pages = 0;
        double work = 0;
        bool structured = false;
        std::optional<QByteArray> keywords, producer;
        QString why;   // why it has no page
        // Of a TIFF file: the kind of refusal `why` is (a Failure), and each page's facts.
        int failure = 0;
        QList<TiffPageFacts> facts;
    };
    std::optional<Opened> open(QString* failed);
    // The page's G4 data as stored, when it is one bi-level G4 image; std::nullopt otherwise, with
    // why in `damage` when that image is damaged, in `failed` when the helper could not answer.
    std::optional<G4Page> storedG4(int page, QString* damage, QString* failed);
    // The page's size in points; std::nullopt when it cannot be read, with why in `unreadable`
    // (what the renderer finds), or in `failed` when the helper could not answer.
    std::optional<QSizeF> size(int page, QString* failed, QString* unreadable);
    // The page drawn at `dpi`. A null image with `refused` set when the count refuses the page
    // before it is drawn; with `failed` set when it could not be drawn within the limits (or the
    // helper could not be started); with neither when the renderer could not draw it.
    // `depth` 1 for a bi-level page (engine form, each pixel the nearer of black and white by its
    // luminance), 32 for colour.
    // A page of a TIFF file is decoded as it is stored (bi-level or colour, whatever the resolution
    // and `depth`), with why in `damaged` when its data is damaged.
    QImage draw(int page, double xdpi, double ydpi, int depth, QString* refused, QString* failed,
               QString* damaged = nullptr);
    // The text tags of a TIFF file's page, by their attribute names; none when it has none or
    // the helper could not answer (then with why in `failed`).
    QList<QPair<QString, QString>> tags(int page, QString* failed);

    // What bounds a request, and so what is said when it is not done within it.
    enum class Limit { Page, Document, Reading };
    // How the helper came to end.
    enum class Ending { Exited, Killed, Blocked, Stopped };

private:
    // A helper that neither works nor answers for this long is blocked (a wait that never ends),
    // not drawing: the limit that bounds drawing is processor time, and a helper that runs or
    // waits on the disk is never cut by the clock.
    static constexpr int kBlockedSeconds = 900;
    // What is said of a request that is not done within its limits.
    static constexpr const char* kPageTooLong = "it takes longer to draw than a page may";
    static constexpr const char* kDocumentTooLong = "the document takes longer to draw than a document may";
    static constexpr const char* kReadingTooLong = "reading it takes longer than a document may";
    static constexpr const char* kPageTooLarge = "it needs more memory than a page may";
    static constexpr const char* kReadingTooLarge = "reading it needs more memory than a document may";

    // Of the helper's process (render_client_process.cpp).
    bool start(QString* failed);
    // An idle helper of the pool made this document's; false (and none) when there is none that takes it.
    bool adopt();
    // The helper given back to the pool when every answer it gave was clean, else ended.
    void release();
    // In a child forked since the helper started: the helper is the parent's, and only this
    // process's copies of its descriptors are closed.
    bool forgetParentsHelper();
    // The helper ended (or is ended, as `how` says): its processor time is counted, and why it
    // ended returned.
    QString stop(Ending how, Limit limit);
    // Of the requests (render_client.cpp).
    bool ask(const RenderRequest& request, RenderReply* reply, QByteArray* text, QImage* image, Limit limit,
             QString* failed);
    // The request sent to the running helper (with `handed` passed over when it is one) and answered.
    bool exchange(const RenderRequest& request, RenderReply* reply, QByteArray* text, QImage* image, Limit limit,
                  QString* failed, int handed = -1);
    // A request of `op` about `page` that is answered with text alone.
    bool askAbout(char op, int page, Limit limit, RenderReply* reply, QByteArray* text, QString* failed);
    double spent() const { return m_endedSeconds + m_helperSeconds; }
    // The page block mapped for reading `bytes` of it: once for the document's largest page so far
    // (a mapping made afresh for each page costs as much as the page's crossing); let go with the
    // block.
    const uchar* mappedBlock(qint64 bytes);
    void unmapBlock();

    QMutex m_lock;
    QString m_helper, m_path;
    HelperPool* m_pool = nullptr;
    pid_t m_pid = -1;
    pid_t m_owner = -1;           // the process the running helper serves (not a child forked since)
    bool m_clean = true;          // every answer this document had was a clean one
    double m_baseSeconds = 0;     // the running helper's processor time when this document took it
    int m_socket = -1;
    int m_block = -1;             // the page block (render_protocol.h)
    void* m_mapped = nullptr;     // of the page block, m_mappedBytes from its start
    qint64 m_mappedBytes = 0;
    double m_endedSeconds = 0;    // processor time of the helpers that ended
    double m_helperSeconds = 0;   // of the running helper, as it last said
    DrawingBudget m_budget;
};

} // namespace img::detail
