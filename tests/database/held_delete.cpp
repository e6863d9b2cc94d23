/*
 * Runs a document delete in a child process that stops itself with SIGSTOP at the chosen hook
 * point; commit() resumes it and reads the outcome from its exit code.
 */
#include "tests/database/held_delete.h"
#include "database/connection.h"
#include "database/image_moves.h"

#include <csignal>

HeldDelete::HeldDelete(qint32 imageNumber, bool inTransaction)
{
    mdlDataAccess::EndConnection();
    m_child = std::make_unique<ChildProcess>([imageNumber, inTransaction](ChildProcess&) {
        mdlDataAccess::DocumentDeletionHook() = [inTransaction](const QString& at) {
            if (at == (inTransaction ? "Rows deleted" : "Set aside"))
                ::raise(SIGSTOP);
        };
        return mdlDataAccess::DeleteDocument(imageNumber, false, false) == mdlDataAccess::DocumentDeletion::Failed ? 1 : 0;
    });
    m_held = m_child->stopped();
}

bool HeldDelete::commit()
{
    // Also false on a second call, since m_held is cleared before the child is resumed.
    if (!m_held)
        return false;
    m_held = false;
    m_child->resume();
    return m_child->exitCode() == 0;
}
