// The names capabilities go by in trace lines (also built into the SANE module).
#include "platform/scan/scan_source.h"

namespace scan {

QString capabilityName(Capability cap)
{
    switch (cap) {
    case ICAP_PIXELTYPE: return "ICAP_PIXELTYPE";
    case CAP_FEEDERENABLED: return "CAP_FEEDERENABLED";
    case CAP_AUTOFEED: return "CAP_AUTOFEED";
    case CAP_DUPLEXENABLED: return "CAP_DUPLEXENABLED";
    case ICAP_BRIGHTNESS: return "ICAP_BRIGHTNESS";
    case ICAP_FRAMES: return "ICAP_FRAMES";
    case ICAP_XRESOLUTION: return "ICAP_XRESOLUTION";
    case ICAP_YRESOLUTION: return "ICAP_YRESOLUTION";
    }
    return "0x" + QString::number(quint32(cap), 16);
}

} // namespace scan
