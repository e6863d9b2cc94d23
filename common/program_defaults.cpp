/*
 * Fills the option variables in g from the local settings file. A table pairs each section and key
 * with a pointer to its variable, and one loop reads the text and converts it by the pointer's
 * type. Empty resolutions and an empty cover page then get fallback values. g.IniFile and
 * g.AppPath must be set before the call.
 */
#include "common/program_defaults.h"
#include "common/error_frame.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "common/settings_file.h"

#include <variant>

namespace mdlCommon {
namespace {

// One key and the variable it fills.
struct Row {
    const char* section;
    const char* key;
    // The pointer type selects the conversion in the loop below. A further type needs its own
    // branch there: the last branch takes whatever is left as qint32, and get_if would give it a
    // null pointer.
    std::variant<QString*, bool*, qint16*, qint32*> target;
};

} // namespace

void GetDefaultsFromQuorvaINI()
{
    Procedure p("GetDefaultsFromQuorvaINI");
    p.run([&] {
        const Row rows[] = {
            {"Info", "ScannerInterface", &g.ScannerInterface},
            {"Info", "LowDPI", &g.LowDPI},
            {"Info", "HighDPI", &g.HighDPI},
            {"Info", "PDFSave", &g.SaveExtension},
            {"Draw", "StampType", &g.StampType},
            {"Draw", "StampOvl", &g.StampOvl},
            {"Draw", "StampText", &g.StampTextLines},
            {"Draw", "FontName", &g.StampFontName},
            {"Draw", "FontSize", &g.StampFontSize},
            {"Draw", "FontBold", &g.StampFontBold},
            {"Draw", "FontItalic", &g.StampFontItalic},
            {"Draw", "StampCenter", &g.StampCenter},
            {"Draw", "StampImage", &g.StampImageFile},
            {"Draw", "RectangleWidth", &g.RectangleWidth},
            {"Draw", "RectangleFill", &g.RectangleFill},
            {"Draw", "RectangleBlack", &g.RectangleBlack},
            {"Draw", "LineWidth", &g.LineWidth},
            {"Custom", "POShort", &g.POShort},
            {"Custom", "VendShort", &g.VendShort},
            {"Custom", "MfgShort", &g.MfgShort},
            {"Fax", "CompanyName", &g.FaxCompanyName},
            {"Fax", "CoverPage", &g.CoverPage},
            {"Fax", "FaxInitString", &g.FaxInitString},
            {"Fax", "Interval", &g.FaxInterval},
            {"Fax", "ID", &g.FaxID},
            {"Fax", "FaxNum", &g.FaxNum},
            {"Fax", "Retries", &g.FaxRetries},
            {"Fax", "VoiceNum", &g.VoiceNum},
            {"Interface", "AddMessage", &g.AddMessageOn},
            {"Info", "Annotate", &g.AnnotateOn},
            {"Info", "Authorization", &g.Authorization},
            {"Info", "AuthorizationStamp", &g.AuthorizationStamp},
            {"Info", "AuthorizationText", &g.AuthorizationText},
            {"Info", "PDF", &g.PDF},
            {"Info", "DefaultPages", &g.DefaultPages},
        };
        for (const Row& row : rows) {
            const QString value = GetIni(g.IniFile, row.section, row.key);
            // A number that does not fit its variable is reported under its key; the variable
            // keeps its value and the other keys are read all the same.
            Procedure key("GetDefaultsFromQuorvaINI", Procedure::NoTrace{});
            // One Procedure per row, made inside the loop, keeps a failed conversion to its own
            // key.
            key.step(QString(row.key));
            key.run([&] {
                if (auto* text = std::get_if<QString*>(&row.target))
                    **text = value;
                else if (auto* truth = std::get_if<bool*>(&row.target))
                    **truth = IsTrue(value);
                else if (auto* small = std::get_if<qint16*>(&row.target))
                    **small = ToInt16(value);
                else
                    **std::get_if<qint32*>(&row.target) = ToInt32(value);
            });
        }
        // The fallbacks come after the loop because it overwrites every text variable, even with
        // an empty value.
        if (g.LowDPI.isEmpty())
            g.LowDPI = "200";
        if (g.HighDPI.isEmpty())
            g.HighDPI = "300";
        // Until here SaveExtension holds the raw PDFSave setting, a yes-or-no text; this line
        // swaps it for the extension. Text that IsTrue does not accept gives ".TIF".
        g.SaveExtension = IsTrue(g.SaveExtension) ? ".PDF" : ".TIF";
        // AppPath already ends with the folder separator, so the file name is appended directly.
        if (g.CoverPage.isEmpty())
            g.CoverPage = g.AppPath + "quorva.cpe";
    });
}

} // namespace mdlCommon
