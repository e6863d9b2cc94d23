#include "interface/output_job_windows.h"

namespace iface {

OutputJobWindows::OutputJobWindows() = default;

OutputJobWindows::~OutputJobWindows() = default;

void OutputJobWindows::Print()
{
    frmPrint window;
    window.Form_Load();
}

void OutputJobWindows::Fax()
{
    if (!m_fax)
        m_fax = std::make_unique<frmFax>();
    m_fax->Form_Load();
    m_fax->Form_Unload();
}

void OutputJobWindows::Email()
{
    frmEmail window;
    window.Form_Load();
}

} // namespace iface
