// What an e-mail may attach: documents read whole, together within the site's limit, each sent from
// the one opening its size and its verdict came from. Every way a message leaves (the mail server,
// the mail client, the sendmail program) holds its attachments here.

#include "output/frm_common.h"
#include "common/attachment_limit.h"
#include "common/process_state.h"
#include "platform/door/door_folder.h"
#include "platform/door/work_copy.h"
#include "platform/image/document_check.h"
#include "platform/sys/paths.h"
#include "platform/sys/work_files.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <vector>

using namespace mdlCommon;

namespace frmCommon {
namespace {

const QString kNothingSent = "; nothing was sent";

// A folder of this process's own in the temporary folder for the private copies a mail client is
// given, one for each message (its name ends in the handed-over tag, so six random letters or
// digits in the middle keep two messages' folders apart and the name unforeseeable). It is a
// work folder handed over: the client reads the copies when the user sends the message, perhaps
// after this process has ended, so the clean-up of the folder by a later run leaves it until
// nobody has touched it for a day. "" with why when it cannot be made.
QString privateFolder(QString& why)
{
    if (g.TempDir.isEmpty()) {
        why = "no temporary folder is configured";
        return {};
    }
    const QString temp = QFileInfo(sys::nativePath(g.TempDir)).absoluteFilePath();
    const QString folder = sys::newWorkFile(temp, "attachments-" + sys::workFileSuffix(), sys::handedOverWorkFileTag());
    const sys::DoorFolder in = sys::DoorFolder::make(temp);
    const sys::Step made = in.ok() ? in.makeNewFolder(QFileInfo(folder).fileName(), 0700) : sys::Step();
    if (!made) {
        why = made.refused ? made.error : in.refused() ? in.error() : "the folder " + folder + " could not be made";
        return {};
    }
    return folder;
}

} // namespace

HeldAttachments::HeldAttachments(const QStringList& files, Copies copies)
{
    QString why;
    const std::optional<qint64> limit = AttachmentLimit(&why);
    if (!limit) {
        m_refusal = why + kNothingSent;
        return;
    }
    // Each file opened once, its size that opening's: a file too large for any message (a sparse
    // one too) is never read, copied or streamed.
    std::vector<sys::OpenedDocument> opened;
    qint64 total = 0;
    for (const QString& file : files) {
        sys::OpenedDocument document = sys::openDocument(sys::nativePath(file));
        if (!document.ok()) {
            const QString reason = document.number == ENOENT ? QString("File not found") : document.error;
            m_refusal = "The document " + file + " cannot be attached: " + reason + kNothingSent;
            return;
        }
        total += document.size;
        if (total > *limit) {
            m_refusal = "The attachments come to " + MegabytesText(total) + " with " + file + ", more than the "
                        + QString::number(*limit >> 20) + " MB a message may carry ([Email] AttachmentLimit)" + kNothingSent;
            return;
        }
        opened.push_back(std::move(document));
    }
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString& file = files[i];
        sys::OpenedDocument& document = opened[size_t(i)];
        // This process's own copies were made from pages read whole, in its own folder: a message
        // this process composes takes them from their opening. A mail client gets a private copy
        // of them too, as the caller removes its copies when the client has taken the message.
        const bool outputCopy = IsOutputCopy(file);
        if (outputCopy && copies == Copies::InMemory) {
            m_attachments.append({file, std::make_shared<const sys::Fd>(std::move(document.fd))});
            continue;
        }
        // The bytes the document had at its opening, into a file nobody else writes: that copy is
        // what is read whole and what goes out. In memory, or for a mail client in a folder of its
        // own under the document's name.
        sys::Fd held;
        QString copy;
        if (copies == Copies::InMemory) {
            held = sys::Fd(::memfd_create("quorva-attachment", MFD_CLOEXEC));
            if (!held.valid() || sys::copyOpenBytes(document.fd.get(), document.size, held.get()) < 0) {
                why = QString::fromLocal8Bit(std::strerror(errno));
                held = sys::Fd();
            }
        } else {
            if (m_folder.isEmpty())
                m_folder = privateFolder(why);
            const QString sub = QString::number(i + 1);
            const sys::DoorFolder folder = m_folder.isEmpty() ? sys::DoorFolder() : sys::DoorFolder::open(m_folder);
            copy = m_folder + "/" + sub + "/" + QFileInfo(file).fileName();
            const sys::Step made = folder.ok() ? folder.makeNewFolder(sub, 0700) : sys::Step();
            if (made)
                sys::copyOpenedWorkFile(document.fd.get(), document.size, copy, 0600, &why, &held);
            else if (!m_folder.isEmpty())
                why = made.error.isEmpty() ? "the folder " + m_folder + " could not be opened" : made.error;
        }
        if (!held.valid()) {
            m_refusal = "The document " + file + " cannot be attached: no private copy of it could be made (" + why + ")" + kNothingSent;
            return;
        }
        document.fd = sys::Fd();
        const QString reading = "/proc/self/fd/" + QString::number(held.get());
        if (const img::Status s = outputCopy ? img::Status::success() : img::checkDocument(reading); !s) {
            QString reason = s.text;
            reason.remove(": " + reading).remove(reading);
            m_refusal = "The document " + file + " cannot be attached: " + reason + kNothingSent;
            return;
        }
        m_attachments.append({file, std::make_shared<const sys::Fd>(std::move(held))});
        if (copies == Copies::Named)
            m_paths << copy;
    }
}

HeldAttachments::~HeldAttachments()
{
    if (m_folder.isEmpty() || m_kept)
        return;
    QString name;
    sys::DoorFolder::parentOf(m_folder, &name).removeTree(name);
}

} // namespace frmCommon
