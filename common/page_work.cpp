// Page work beside the user-interface thread's events.
#include "common/page_work.h"

#include <QEventLoop>
#include <QMetaObject>

#include <exception>
#include <system_error>
#include <thread>

namespace mdlCommon {
namespace {

// The document whose page work runs beside the events of this thread; null outside a scope and
// while such work runs (what the events do meanwhile is not the page loop's work).
thread_local const img::ImageDocument* t_page = nullptr;

} // namespace

PageWorkBesideEvents::PageWorkBesideEvents(const img::ImageDocument& page) : m_outer(t_page) { t_page = &page; }

PageWorkBesideEvents::~PageWorkBesideEvents() { t_page = m_outer; }

void PageWork(const img::ImageDocument& page, const std::function<void()>& work)
{
    if (t_page != &page) {
        work();
        return;
    }
    struct Restore {
        const img::ImageDocument* page;
        ~Restore() { t_page = page; }
    } restore{t_page};
    t_page = nullptr;
    RunBesideEvents(work);
}

void RunBesideEvents(const std::function<void()>& work)
{
    std::exception_ptr failure;
    QEventLoop loop;
    std::thread worker;
    try {
        worker = std::thread([&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
            // Queued: it waits for the loop to run when the work is done before the loop starts.
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        work();   // no thread to be had: the work is done here, as it was before
        return;
    }
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop ends early only when all loops are told to end; the work's last moments are
    // waited for then. The quit still queued goes with the loop.
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace mdlCommon
