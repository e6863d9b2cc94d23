// The SANE module (quorva-sane.so): SANE devices on a worker thread. Every libsane call of a
// source happens on its worker; the calling thread waits for short calls and keeps handling its
// events while a pass runs. libsane is not thread-safe: the workers of all sources take one lock
// for every call into it, so that two sources (a device search in the settings while another
// search or a scan runs) never call it at once.
#include "platform/scan/sane_module.h"
#include "platform/scan/sane_dialog.h"
#include "platform/scan/sane_options.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QRectF>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <sane/sane.h>
#include <sane/saneopts.h>
#include <set>
#include <sys/prctl.h>
#include <sys/types.h>
#include <vector>

Q_LOGGING_CATEGORY(lcScan, "quorva.scan")

namespace scan {
namespace {

void initSane()
{
    static std::once_flag once;
    std::call_once(once, [] {
        SANE_Int version = 0;
        const SANE_Status st = sane_init(&version, nullptr);
        if (st != SANE_STATUS_GOOD)
            qCWarning(lcScan) << "sane_init:" << sane_strstatus(st);
    });
}

// Held around every call into libsane, and across what it hands out (the device list, an open
// handle's options) until that has been read.
std::mutex& saneCalls()
{
    static std::mutex lock;
    return lock;
}
using SaneCall = std::lock_guard<std::mutex>;

QString statusText(SANE_Status st) { return QString::fromLocal8Bit(sane_strstatus(st)); }

// The largest page taken from a device (a hand scanner does not say how long its page is).
constexpr qint64 kMaxPageBytes = qint64(1) << 30;

// Backends built on sanei_thread read the device on a thread of their own, started by
// sane_start, and end it with an asynchronous cancel in the sane_read that returns the page's
// last bytes: right after it wrote them, the thread is in free() or in its own exit, where a
// cancel leaves a lock of the C library held for good, and the process hangs at its next
// allocation or thread. The threads sane_start makes are known by the name they inherit from the
// thread that called it: while they run, a page of known length is read but for its last byte,
// and that byte once they have ended.
constexpr char kStartingName[] = "sane-start";
constexpr qint64 kReaderWaitMs = 2000;

QByteArray threadFile(pid_t thread, const char* what)
{
    QFile f(QString("/proc/self/task/%1/%2").arg(thread).arg(what));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

bool ended(pid_t thread) { return threadFile(thread, "comm") != kStartingName; }   // or its number taken since

std::set<pid_t> threadsNow()
{
    std::set<pid_t> threads;
    for (const QString& entry : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        threads.insert(entry.toInt());
    return threads;
}

// Runs sane_start under a name of its own, and returns it with the threads it made.
SANE_Status startNamingReaders(SANE_Handle handle, std::vector<pid_t>* readers)
{
    const std::set<pid_t> before = threadsNow();
    char name[17] = {};
    ::prctl(PR_GET_NAME, name);
    ::prctl(PR_SET_NAME, kStartingName);
    const SANE_Status st = sane_start(handle);
    ::prctl(PR_SET_NAME, name);
    readers->clear();
    for (const pid_t thread : threadsNow())
        if (!before.count(thread) && !ended(thread))
            readers->push_back(thread);
    return st;
}

// Waits (a while at most) until every one of `readers` has ended.
void waitForReaders(const std::vector<pid_t>& readers)
{
    QElapsedTimer waited;
    waited.start();
    while (!std::all_of(readers.begin(), readers.end(), ended)) {
        if (waited.elapsed() >= kReaderWaitMs) {
            qCWarning(lcScan) << "the device's reader thread did not end; its page is finished anyway";
            return;
        }
        QThread::usleep(200);
    }
}

} // namespace

// What SaneSource (sane_source.h) hands its calls to.
class SaneDevice final : public ScanSource {
public:
    SaneDevice();
    ~SaneDevice() override;

    QStringList Sources() override;
    void setCurrentSource(const QString& name) override;
    QString CurrentSource() const override;
    Negotiation NegotiateCapability(Capability cap, const QVariant& value) override;
    void setMaxPages(int pages) override;
    void setApplication(const QString& productName, const QString& manufacturer) override;
    void cancelPass() override;
    bool scanning() const override;
    QString LastError() const override;
    void CloseSource() override;
    Negotiation setDeviceOption(const QString& name, const QVariant& value);
    void scanPass(bool showDialog, const PageHandler& onPage) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

struct SaneDevice::Impl {
    QThread thread;
    QObject worker;       // lives on `thread`; calls are queued to it
    QObject home;         // lives on the calling thread; pages are queued to it

    // Worker side.
    SANE_Handle handle = nullptr;
    QString openName;

    // Shared, under `lock`.
    mutable QMutex lock;
    QString current;
    QString lastError;
    int maxPages = -1;
    bool autoFeed = false;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> inPass{false};
    bool closeAfterPass = false;

    void setError(const QString& text)
    {
        QMutexLocker l(&lock);
        lastError = text;
    }

    // Runs fn on the worker, holding the libsane lock, and waits for it.
    void onWorker(const std::function<void()>& fn)
    {
        QMetaObject::invokeMethod(
            &worker,
            [&] {
                SaneCall l(saneCalls());
                fn();
            },
            Qt::BlockingQueuedConnection);
    }
    // Runs fn on the worker; the calling thread handles its events until fn has finished. fn
    // takes the libsane lock itself (a pass must not hold it while a page handler runs).
    void onWorkerLooping(const std::function<void()>& fn)
    {
        QEventLoop loop;
        QMetaObject::invokeMethod(&worker, [&] {
            fn();
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
    }

    // --- worker side ---
    bool ensureOpen(QString* why)
    {
        initSane();
        QString name;
        {
            QMutexLocker l(&lock);
            name = current;
        }
        if (handle && name == openName)
            return true;
        closeHandle();
        if (name.isEmpty()) {
            const SANE_Device** list = nullptr;
            if (sane_get_devices(&list, SANE_FALSE) == SANE_STATUS_GOOD && list && list[0])
                name = QString::fromLocal8Bit(list[0]->name);
            if (name.isEmpty()) {
                *why = "No scanner was found";
                return false;
            }
        }
        const SANE_Status st = sane_open(name.toLocal8Bit().constData(), &handle);
        if (st != SANE_STATUS_GOOD) {
            handle = nullptr;
            *why = "Cannot open the scanner " + name + ": " + statusText(st);
            return false;
        }
        openName = name;
        return true;
    }

    void closeHandle()
    {
        if (handle) {
            sane_cancel(handle);
            sane_close(handle);
        }
        handle = nullptr;
        openName.clear();
    }

    Negotiation negotiate(Capability cap, const QVariant& value);
    void runPass(const PageHandler& onPage);
    bool readPage(QImage* page, QString* why, const std::vector<pid_t>& readers);
    void deliver(const PageHandler& onPage, const PageEvent& e);
};

SaneDevice::SaneDevice() : d(std::make_unique<Impl>())
{
    d->worker.moveToThread(&d->thread);
    d->thread.setObjectName("sane");
    d->thread.start();
}

SaneDevice::~SaneDevice()
{
    d->cancelled = true;
    d->onWorker([this] { d->closeHandle(); });
    d->thread.quit();
    d->thread.wait();
}

QStringList SaneDevice::Sources()
{
    QStringList names;
    d->onWorkerLooping([&] {
        SaneCall l(saneCalls());
        initSane();
        const SANE_Device** list = nullptr;
        const SANE_Status st = sane_get_devices(&list, SANE_FALSE);
        if (st != SANE_STATUS_GOOD) {
            d->setError(statusText(st));
            return;
        }
        for (int i = 0; list && list[i]; ++i)
            names << QString::fromLocal8Bit(list[i]->name);
    });
    return names;
}

void SaneDevice::setCurrentSource(const QString& name)
{
    QMutexLocker l(&d->lock);
    d->current = name;
}

QString SaneDevice::CurrentSource() const
{
    QMutexLocker l(&d->lock);
    return d->current;
}

Negotiation SaneDevice::NegotiateCapability(Capability cap, const QVariant& value)
{
    if (d->inPass)
        return {Negotiation::Refused, "The scanner is busy"};
    Negotiation result;
    d->onWorker([&] { result = d->negotiate(cap, value); });
    if (result.outcome == Negotiation::Refused)
        d->setError(result.text);
    else if (result.outcome == Negotiation::Unsupported)
        qCDebug(lcScan) << capabilityName(cap) << "not offered by" << CurrentSource();
    return result;
}

Negotiation SaneDevice::setDeviceOption(const QString& name, const QVariant& value)
{
    if (d->inPass)
        return {Negotiation::Refused, "The scanner is busy"};
    Negotiation result;
    d->onWorker([&] {
        QString why;
        if (!d->ensureOpen(&why)) {
            result = {Negotiation::Refused, why};
            return;
        }
        SaneOptions opts(d->handle);
        result = opts.set(name.toLatin1(), value);
    });
    if (result.outcome == Negotiation::Refused)
        d->setError(result.text);
    return result;
}

Negotiation SaneDevice::Impl::negotiate(Capability cap, const QVariant& value)
{
    QString why;
    if (!ensureOpen(&why))
        return {Negotiation::Refused, why};
    SaneOptions opts(handle);
    switch (cap) {
    case ICAP_XRESOLUTION: {
        const char* name = opts.active("x-resolution") ? "x-resolution" : SANE_NAME_SCAN_RESOLUTION;
        if (value.toInt() <= 0)
            return {Negotiation::Refused, statusText(SANE_STATUS_INVAL)};
        return opts.set(name, value.toDouble());
    }
    case ICAP_YRESOLUTION: {
        const char* name = opts.active(SANE_NAME_SCAN_Y_RESOLUTION) ? SANE_NAME_SCAN_Y_RESOLUTION : SANE_NAME_SCAN_RESOLUTION;
        if (value.toInt() <= 0)
            return {Negotiation::Refused, statusText(SANE_STATUS_INVAL)};
        return opts.set(name, value.toDouble());
    }
    case ICAP_BRIGHTNESS:
        return opts.setScaled(SANE_NAME_BRIGHTNESS, value.toDouble(), -1000, 1000);
    case CAP_DUPLEXENABLED:
        return opts.set("duplex", value.toBool());
    case ICAP_FRAMES: {
        const QRectF frame = value.toRectF();
        const Negotiation x = opts.set(SANE_NAME_SCAN_BR_X, frame.right() * 25.4);
        if (x.outcome == Negotiation::Refused)
            return x;
        const Negotiation y = opts.set(SANE_NAME_SCAN_BR_Y, frame.bottom() * 25.4);
        if (y.outcome == Negotiation::Refused || x.outcome == Negotiation::Unsupported)
            return y.outcome == Negotiation::Set ? x : y;
        return y;
    }
    case ICAP_PIXELTYPE:
        return opts.setPixelType(value.toInt());
    case CAP_FEEDERENABLED:
        return opts.setFeeder(value.toBool());
    case CAP_AUTOFEED: {
        QMutexLocker l(&lock);
        autoFeed = value.toBool();
        return {};
    }
    }
    return {Negotiation::Unsupported, {}};
}

void SaneDevice::setMaxPages(int pages)
{
    QMutexLocker l(&d->lock);
    d->maxPages = pages;
}

void SaneDevice::setApplication(const QString&, const QString&)
{
    // SANE devices do not ask who is scanning.
}

void SaneDevice::scanPass(bool showDialog, const PageHandler& onPage)
{
    if (d->inPass)
        return;
    d->cancelled = false;
    if (showDialog) {
        QList<DialogOption> options;
        QString why;
        bool opened = false;
        d->onWorker([&] {
            opened = d->ensureOpen(&why);
            if (opened)
                options = SaneOptions(d->handle).dialogOptions();
        });
        if (!opened) {
            d->setError(why);
            onPage(PageEvent{{}, true});
            return;
        }
        if (!showSourceDialog(d->openName, options))
            return;
        d->onWorker([&] {
            SaneOptions opts(d->handle);
            for (const DialogOption& o : options)
                if (o.changed)
                    opts.set(o.name, o.kind == DialogOption::Choice ? QVariant(o.current) : QVariant(o.value));
        });
    }
    d->inPass = true;
    d->onWorkerLooping([&] { d->runPass(onPage); });
    d->inPass = false;
    bool close = false;
    {
        QMutexLocker l(&d->lock);
        std::swap(close, d->closeAfterPass);
    }
    if (close)
        CloseSource();
}

void SaneDevice::Impl::deliver(const PageHandler& onPage, const PageEvent& e)
{
    // The page handler runs on the calling thread; this thread waits until it has returned.
    QMetaObject::invokeMethod(
        &home,
        [&] {
            try {
                onPage(e);
            } catch (...) {
                qCWarning(lcScan) << "a page handler failed";
            }
        },
        Qt::BlockingQueuedConnection);
}

void SaneDevice::Impl::runPass(const PageHandler& onPage)
{
    // The libsane lock is held from sane_start to the end of the page, never while the page
    // handler runs (it may ask the user, and other sources wait for the lock meanwhile).
    QString why;
    bool opened;
    {
        SaneCall l(saneCalls());
        opened = ensureOpen(&why);
    }
    if (!opened) {
        setError(why);
        deliver(onPage, PageEvent{{}, true});
        return;
    }
    int limit;
    bool feed;
    {
        QMutexLocker l(&lock);
        limit = maxPages;
        feed = autoFeed;
    }
    int pages = 0;
    bool midPage = false;   // the pass ended with a page the device did not finish
    std::vector<pid_t> readers;
    while (!cancelled) {
        std::unique_lock<std::mutex> call(saneCalls());
        const SANE_Status st = startNamingReaders(handle, &readers);
        if (st == SANE_STATUS_NO_DOCS && feed && pages > 0)
            break;   // the stack is done
        if (st != SANE_STATUS_GOOD) {
            call.unlock();
            setError(statusText(st));
            deliver(onPage, PageEvent{{}, true});
            break;
        }
        PageEvent e;
        const bool read = readPage(&e.image, &why, readers);
        call.unlock();
        if (!read) {
            midPage = true;
            setError(why);
            e.errorFlag = true;
            deliver(onPage, e);
            break;
        }
        ++pages;
        deliver(onPage, e);
        if (!feed || (limit > 0 && pages >= limit))
            break;
    }
    // A reader still delivering a page that failed (a jam) is given a moment to finish its page or
    // to wait in its pipe before the cancel.
    if (midPage)
        QThread::msleep(150);
    SaneCall l(saneCalls());
    sane_cancel(handle);
}

bool SaneDevice::Impl::readPage(QImage* page, QString* why, const std::vector<pid_t>& readers)
{
    SANE_Parameters p{};
    SANE_Status st = sane_get_parameters(handle, &p);
    if (st != SANE_STATUS_GOOD) {
        *why = statusText(st);
        return false;
    }
    if (p.format != SANE_FRAME_GRAY && p.format != SANE_FRAME_RGB) {
        *why = "Three-pass scanning is not supported";
        return false;
    }
    if (p.bytes_per_line <= 0 || p.pixels_per_line <= 0) {
        *why = statusText(SANE_STATUS_INVAL);
        return false;
    }
    QByteArray data;
    if (p.lines > 0)
        data.reserve(qint64(p.lines) * p.bytes_per_line);
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    const qint64 expected = p.lines > 0 ? qint64(p.lines) * p.bytes_per_line : -1;
    for (;;) {
        // The read that takes the page's last bytes cancels the reader: all but the last byte are
        // taken while it runs, and that one once it has ended.
        SANE_Int want = SANE_Int(buffer.size());
        if (const qint64 left = expected - data.size(); expected > 0 && !readers.empty() && left >= 1 && left <= want) {
            if (left > 1)
                want = SANE_Int(left - 1);
            else
                waitForReaders(readers);
        }
        SANE_Int len = 0;
        st = sane_read(handle, reinterpret_cast<SANE_Byte*>(buffer.data()), want, &len);
        if (st == SANE_STATUS_EOF)
            break;
        if (st != SANE_STATUS_GOOD) {
            *why = statusText(st);
            return false;
        }
        data.append(buffer.constData(), len);
        if (data.size() > kMaxPageBytes) {
            *why = statusText(SANE_STATUS_NO_MEM);
            return false;
        }
    }
    const double xdpi = SaneOptions(handle).number(SANE_NAME_SCAN_RESOLUTION);
    const double yres = SaneOptions(handle).number(SANE_NAME_SCAN_Y_RESOLUTION);
    *page = imageFromSane(data, p.format == SANE_FRAME_RGB, p.depth, p.pixels_per_line, p.bytes_per_line,
                          xdpi, yres > 0 ? yres : xdpi);
    if (page->isNull()) {
        *why = "The scanner delivered no picture";
        return false;
    }
    return true;
}

void SaneDevice::cancelPass() { d->cancelled = true; }

bool SaneDevice::scanning() const { return d->inPass; }

QString SaneDevice::LastError() const
{
    QMutexLocker l(&d->lock);
    return d->lastError;
}

void SaneDevice::CloseSource()
{
    if (d->inPass) {
        QMutexLocker l(&d->lock);
        d->closeAfterPass = true;
        return;
    }
    d->onWorker([this] { d->closeHandle(); });
}

} // namespace scan

extern "C" Q_DECL_EXPORT const void* quorva_module()
{
    using scan::SaneDevice;
    static const scan::SaneModule entries{
        []() -> scan::ScanSource* { return new SaneDevice; },
        [](scan::ScanSource* source, bool showDialog, const scan::PageHandler& onPage) {
            static_cast<SaneDevice*>(source)->scanPass(showDialog, onPage);
        },
        [](scan::ScanSource* source, const QString& name, const QVariant& value) {
            return static_cast<SaneDevice*>(source)->setDeviceOption(name, value);
        },
    };
    return &entries;
}
