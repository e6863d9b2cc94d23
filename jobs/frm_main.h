#pragma once
// Qvaipf's start-up window: invisible, with no controls. Loading it is the whole run: it decodes
// the command, runs the PRINT, FAX or EMAIL job over the record's documents with the interface
// programs' job windows, writes the job status to [Interface] Job and unloads. It sends no reply
// and never opens a document for annotation.

#include "interface/output_job_windows.h"

namespace jobs {

class frmMain {
public:
    // The run, from the command line set with mdlInterface::SetCommandLine to the status written.
    void Form_Load();

private:
    void Form_Unload();
    // Runs one job window for each image of the job; `recipient` (the fax number or the address)
    // is blank for all but the last window, so that those queue and the last one sends.
    void JobLoop(void (iface::OutputJobWindows::*window)(), bool showMsg, QString* recipient);

    iface::OutputJobWindows m_windows;
};

} // namespace jobs
